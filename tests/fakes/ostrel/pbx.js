'use strict';
// The PBX's TLS endpoint. For now it echoes what it receives, which is enough to test the
// pinned dial and the connection it returns; the SIP WebSocket of the PBX grows from here.
const tls = require('node:tls');

function startPBX(secureOptions, onReady) {
  const server = tls.createServer(secureOptions(), (socket) => {
    socket.on('error', () => {});
    socket.pipe(socket);
  });
  server.on('tlsClientError', () => {});
  server.listen(0, '127.0.0.1', () => onReady(server));
  return server;
}

module.exports = { startPBX };
