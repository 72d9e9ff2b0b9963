// vardle-host serve probed as a hostile neighbour on the same machine would: raw connections,
// crafted heads, descriptors counted from the host's /proc entry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Host, exchange, holdOpen } from './host.mjs';

async function withHost(options, fn) {
  const host = await Host.start(options);
  try {
    await fn(host);
  } finally {
    await host.stop();
  }
}

const statusOf = (data) => Number((/^HTTP\/1\.1 (\d{3})/.exec(data) || [])[1] || 0);

test('a refused request is answered at its head and closed, its body never waited for',
     async () => {
  await withHost({}, async (host) => {
    const own = `Host: 127.0.0.1:${host.port}\r\nOrigin: ${host.origin}\r\n` +
                'Content-Type: application/json\r\n';
    const cases = [
      ['a foreign Host with a huge body',
       `POST /_vardle/call HTTP/1.1\r\nHost: attacker.example\r\nContent-Length: ${2 ** 30}\r\n\r\n`,
       403],
      ['no secret with a huge body',
       `POST /_vardle/call HTTP/1.1\r\n${own}Content-Length: ${2 ** 30}\r\n\r\n`, 403],
      ['a body over the limit, with the secret',
       `POST /_vardle/call HTTP/1.1\r\n${own}X-Vardle-Secret: ${host.secret}\r\n` +
       `Content-Length: ${2 * 1048576}\r\n\r\n`, 413],
      ['a write to a file', `PUT /index.html HTTP/1.1\r\n${own}Content-Length: ${2 ** 30}\r\n\r\n`,
       405],
      ['a chunked body', `POST /_vardle/call HTTP/1.1\r\n${own}Transfer-Encoding: chunked\r\n\r\n`,
       411],
      ['an oversized head', `GET / HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n` +
                            `X-Filler: ${'a'.repeat(20000)}\r\n\r\n`, 431],
    ];
    // The body is never sent: the answer and the close must come without it.
    const answers = await Promise.all(cases.map(([, head]) => exchange(host.port, head)));
    cases.forEach(([what, , status], i) => {
      assert.equal(statusOf(answers[i].data), status, what);
      assert.ok(answers[i].closed, what + ': the connection stays open');
    });
    assert.equal(host.named('core-created').length, 0);
  });
});

test('running out of descriptors pauses the listener, which serves again once they are back',
     async () => {
  // A small limit the host can't raise: many more connections than it may hold.
  await withHost({ descriptorLimit: 96 }, async (host) => {
    const held = [];
    for (let i = 0; i < 240; i++) held.push(await holdOpen(host.port));
    // While they are held, a request still gets its answer: the longest idle make room.
    const during = await exchange(host.port,
                                  `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n` +
                                  'Connection: close\r\n\r\n');
    assert.equal(statusOf(during.data), 200);
    for (const s of held) s.destroy();
    const after = await exchange(host.port,
                                 `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n` +
                                 'Connection: close\r\n\r\n');
    assert.equal(statusOf(after.data), 200);
  });
});

test('a kept-alive connection is closed when its peer closes it', async () => {
  await withHost({}, async (host) => {
    const start = host.descriptors();
    const get = `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n\r\n`;
    // Each completes a request on a connection kept alive, then closes its side.
    const sockets = await Promise.all(Array.from({ length: 30 }, () => new Promise((resolve) => {
      holdOpen(host.port, get).then((s) => {
        s.once('data', () => { s.end(); resolve(s); });
      });
    })));
    await host.descriptorsBackTo(start);
    for (const s of sockets) s.destroy();
  });
});

test('no address leads the browser off the host, whatever the path', async () => {
  await withHost({}, async (host) => {
    for (const p of [`//evil.example/x?secret=${host.secret}`, '//evil.example/x',
                     `/\\evil.example/x?secret=${host.secret}`, `///evil.example/`]) {
      const answer = await exchange(host.port,
                                    `GET ${p} HTTP/1.1\r\nHost: 127.0.0.1:${host.port}\r\n` +
                                    'Connection: close\r\n\r\n');
      const location = /\r\nlocation: *([^\r]*)/i.exec(answer.data);
      if (location)
        assert.equal(new URL(location[1], host.origin).origin, host.origin, p);
      assert.ok([400, 404].includes(statusOf(answer.data)), p + ': ' + answer.data.slice(0, 40));
    }
  });
});
