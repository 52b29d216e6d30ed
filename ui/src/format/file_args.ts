// The arguments of a file-writing command, {"filePath": …, "bytes": […]}, written straight as
// JSON text in one pass over the file's bytes (each as its decimal number), with no array of
// numbers or intermediate file text in between: the page builds files of many megabytes.

const encoder = new TextEncoder();
// "0," to "255,": the ASCII codes of each byte's text, four slots a byte, and their lengths.
const CODES = new Uint8Array(256 * 4);
const LENGTHS = new Uint8Array(256);
for (let b = 0; b < 256; b++) {
  const text = `${b},`;
  LENGTHS[b] = text.length;
  for (let i = 0; i < text.length; i++) CODES[b * 4 + i] = text.charCodeAt(i);
}

// Writes the text of byte `b` and its comma at `n` (four slots are free there); the next position.
function put(out: Uint8Array, n: number, b: number): number {
  const at = b * 4;
  out[n] = CODES[at];
  out[n + 1] = CODES[at + 1];
  out[n + 2] = CODES[at + 2];
  out[n + 3] = CODES[at + 3];
  return n + LENGTHS[b];
}

export class FileArgsWriter {
  private out: Uint8Array;
  private n = 0;
  private start: number;

  /** `sizeHint`: about how many bytes the file will have. */
  constructor(filePath: string, sizeHint = 0) {
    const head = encoder.encode(`{"filePath":${JSON.stringify(filePath)},"bytes":[`);
    this.out = new Uint8Array(head.length + Math.max(1024, sizeHint * 4) + 2);
    this.out.set(head);
    this.n = head.length;
    this.start = this.n;
  }

  private room(bytes: number): void {
    if (this.n + bytes * 4 + 2 <= this.out.length) return;
    const next = new Uint8Array(Math.max(this.out.length * 2, this.n + bytes * 4 + 2));
    next.set(this.out.subarray(0, this.n));
    this.out = next;
  }

  /** Appends the file bytes `bytes`. */
  bytes(bytes: Uint8Array): void {
    this.room(bytes.length);
    const out = this.out;
    let n = this.n;
    for (let i = 0; i < bytes.length; i++) n = put(out, n, bytes[i]);
    this.n = n;
  }

  /** Appends `text` to the file, encoded as UTF-8. */
  text(text: string): void {
    this.room(text.length);
    const out = this.out;
    let n = this.n;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c >= 0x80) {
        this.n = n;
        this.bytes(encoder.encode(text.slice(i)));
        return;
      }
      n = put(out, n, c);
    }
    this.n = n;
  }

  /** The JSON text of the arguments. */
  finish(): string {
    // The comma after the last byte goes.
    if (this.n > this.start) this.n--;
    this.out[this.n++] = 0x5d; // ]
    this.out[this.n++] = 0x7d; // }
    return new TextDecoder().decode(this.out.subarray(0, this.n));
  }
}

export function file_args_json(filePath: string, bytes: Uint8Array): string {
  const writer = new FileArgsWriter(filePath, bytes.length);
  writer.bytes(bytes);
  return writer.finish();
}
