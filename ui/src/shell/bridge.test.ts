import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Channel, invoke, invoke_raw, JsonText } from './bridge';

// A stand-in transport: records what the page posts and answers from a function.
type Post = (message: Record<string, unknown>) => Promise<unknown>;
function install(post: Post) {
  (globalThis as unknown as { window: Window }).window = {
    webkit: { messageHandlers: { korvane: { postMessage: post } } },
  } as unknown as Window;
}

describe('invoke', () => {
  const posted: Record<string, unknown>[] = [];
  beforeEach(() => {
    posted.length = 0;
  });
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('sends the arguments as JSON text with channels as references, and parses the reply', async () => {
    install(async (m) => {
      posted.push(m);
      return '{"a":[1,2.5,null]}';
    });
    const channel = new Channel();
    const reply = await invoke('recorder_read_avd_statistics', { jobId: 'j', progress: channel });
    expect(reply).toEqual({ a: [1, 2.5, null] });
    expect(posted[0].cmd).toBe('recorder_read_avd_statistics');
    expect(JSON.parse(posted[0].args as string)).toEqual({ jobId: 'j', progress: `__CHANNEL__:${channel.id}` });
  });

  it.each([
    ['a plain text', 'Command x not found'],
    ['an Error', new Error('Command x not found')],
  ])('rejects with the plain message text when the transport fails with %s', async (_kind, failure) => {
    install(async () => {
      throw failure;
    });
    await expect(invoke('x')).rejects.toBe('Command x not found');
  });

  it('sends a byte buffer as a raw-bytes body', async () => {
    install(async (m) => {
      posted.push(m);
      return 'null';
    });
    await invoke('save_chart_image', new Uint8Array([1, 2, 3]));
    expect(posted[0]).toEqual({ cmd: 'save_chart_image', args: [1, 2, 3], rawBytes: true, replyId: posted[0].replyId });
  });

  it('takes a reply whose text the shell hands over aside, ahead of the reply or without waiting for it', async () => {
    const bulk = () => window.__korvane!.bulk;
    // The text first, then the reply saying so.
    install(async (m) => {
      posted.push(m);
      expect(bulk()(m.replyId as string, '{"a":[1,"Вибрации"]}')).toBe(true);
      return { bulk: m.replyId };
    });
    expect(await invoke('read_txv_fft', { filePath: 'x' })).toEqual({ a: [1, 'Вибрации'] });
    // A request that is over, or of another page, takes nothing.
    expect(bulk()(posted[0].replyId as string, '[]')).toBe(false);
    expect(bulk()('another page.1', '[]')).toBe(false);
    // The text, with the reply still on its way.
    install((m) => {
      bulk()(m.replyId as string, '[2]');
      return new Promise(() => {});
    });
    expect(await invoke('read_txv_fft', { filePath: 'y' })).toEqual([2]);
    // Each request has its own reply id.
    install(async (m) => {
      posted.push(m);
      return 'null';
    });
    await invoke('get_startup_file_path');
    expect(posted[1].replyId).not.toBe(posted[0].replyId);
  });

  it('gives a reply unparsed as it came: text, the UTF-8 bytes handed over aside, or a value', async () => {
    const bytes = new TextEncoder().encode('{"a":"Вибрации"}').buffer;
    install(async (m) => {
      window.__korvane!.bulk(m.replyId as string, bytes);
      return { bulk: m.replyId };
    });
    expect(await invoke_raw('recorder_read_avd_statistics')).toBe(bytes);
    expect(await invoke('recorder_read_avd_statistics')).toEqual({ a: 'Вибрации' });
    install(async () => '{"a":1}');
    expect(await invoke_raw('x')).toBe('{"a":1}');
    install(async () => ({ a: 2 }));
    expect(await invoke_raw('x')).toEqual({ value: { a: 2 } });
    expect(await invoke('x')).toEqual({ a: 2 });
  });

  it('sends long arguments aside where the shell takes them so, and in the request where it does not', async () => {
    const long = { spectrum: 'x'.repeat(70_000) };
    const text = JSON.stringify(long);
    install(async (m) => {
      posted.push(m);
      return 'null';
    });
    const sent: [string, string][] = [];
    let keep = true;
    window.__korvaneArgsAside = (token, bytes) => {
      sent.push([token, new TextDecoder().decode(bytes)]);
      window.__korvane!.argsAside(token, keep);
      return true;
    };
    await invoke('analyze_frequency_spectrum', long);
    expect(sent).toEqual([[sent[0][0], text]]);
    expect(posted[0]).toEqual({ cmd: 'analyze_frequency_spectrum', argsAside: sent[0][0], replyId: posted[0].replyId });
    // Not kept by the shell, or not sent: the text goes in the request itself.
    keep = false;
    await invoke('analyze_frequency_spectrum', long);
    expect(posted[1].args).toBe(text);
    window.__korvaneArgsAside = () => false;
    await invoke('analyze_frequency_spectrum', long);
    expect(posted[2].args).toBe(text);
    // Arguments given as their JSON text's bytes go as they are, or decoded into the request.
    window.__korvaneArgsAside = (token, bytes) => {
      sent.push([token, new TextDecoder().decode(bytes)]);
      window.__korvane!.argsAside(token, keep);
      return true;
    };
    keep = true;
    await invoke('analyze_frequency_spectrum', new JsonText(new TextEncoder().encode(text)));
    expect(sent[1][1]).toBe(text);
    keep = false;
    await invoke('analyze_frequency_spectrum', new JsonText(new TextEncoder().encode(text)));
    expect(posted.at(-1)!.args).toBe(text);
    posted.length = 3;
    sent.length = 2;
    // A short one is posted at once, in the request.
    void invoke('get_startup_file_path');
    expect(posted[3]).toEqual({ cmd: 'get_startup_file_path', args: '{}', replyId: posted[3].replyId });
    expect(sent).toHaveLength(2);
  });

  it('delivers channel messages in order to the open channel only', async () => {
    install(async (m) => {
      posted.push(m);
      return 'null';
    });
    const got: unknown[] = [];
    const channel = new Channel((m) => got.push(m));
    const deliver = window.__korvane!.deliver;
    expect(deliver(channel.id, { completed: 0 })).toBe(true);
    expect(deliver(channel.id, { completed: 1 })).toBe(true);
    channel.close();
    expect(deliver(channel.id, { completed: 2 })).toBe(false);
    expect(got).toEqual([{ completed: 0 }, { completed: 1 }]);
    expect(posted).toContainEqual({ closeChannel: channel.id });
  });
});
