// The back end of the page tests: build/korvane-invoke --stdio, the same dispatcher as the
// desktop shell, one JSON request a line. Replies keep their JSON text as it was written
// (no re-encoding of big arrays); channel messages are handed to `onChannel` in order, and a
// reply is handed on only after every channel message written before it was delivered.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

export class Backend {
  constructor(invokePath, processArgs = [], { onChannel = async () => {} } = {}) {
    this.child = spawn(invokePath, ['--stdio', ...processArgs], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.pending = new Map();
    this.nextId = 1;
    this.onChannel = onChannel;
    this.chain = Promise.resolve();
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      this.chain = this.chain.then(() => this.#handleLine(line)).catch((e) => console.error('backend line', e));
    });
  }

  async #handleLine(line) {
    if (line.startsWith('{"channel":')) {
      const comma = line.indexOf(',"message":');
      const channel = Number(line.slice('{"channel":'.length, comma));
      await this.onChannel(channel, line.slice(comma + ',"message":'.length, -1));
      return;
    }
    const head = /^\{"id":(\d+|null),"ok":(true|false),/.exec(line);
    if (!head) throw new Error(`unexpected line from korvane-invoke: ${line.slice(0, 200)}`);
    const id = Number(head[1]);
    const waiter = this.pending.get(id);
    if (!waiter) return;
    this.pending.delete(id);
    if (head[2] === 'true') waiter.resolve({ ok: true, json: line.slice(head[0].length + '"value":'.length, -1) });
    else waiter.resolve({ ok: false, error: JSON.parse(line).error });
  }

  // Sends one request; resolves with {ok: true, json} (the reply's JSON text) or {ok: false, error}.
  request(cmd, argsText = '{}', { rawBytes = false } = {}) {
    const id = this.nextId++;
    const line = `{"id":${id},"cmd":${JSON.stringify(cmd)},"args":${argsText}${rawBytes ? ',"rawBytes":true' : ''}}\n`;
    return new Promise((resolve) => {
      this.pending.set(id, { resolve });
      this.child.stdin.write(line);
    });
  }

  // While held, every job stops at its next channel message, once the message is written, until
  // released: a test acts while the job is surely still running. Resolves once the tool took it.
  async holdChannels(held) {
    const id = this.nextId++;
    const reply = new Promise((resolve) => this.pending.set(id, { resolve }));
    this.child.stdin.write(`{"id":${id},"holdChannels":${held ? 'true' : 'false'}}\n`);
    const r = await reply;
    if (!r.ok) throw new Error(r.error);
  }

  closeChannel(channel) {
    this.child.stdin.write(`{"closeChannel":${channel}}\n`);
  }

  async close() {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
  }
}
