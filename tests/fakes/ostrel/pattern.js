'use strict';
// The generated content that large downloads are made of: byte i is i % 251, the same bytes
// that file_pattern.h makes and hashes on the C++ side. Written a piece at a time as the
// client takes them, never held whole.
const PATTERN_PERIOD = 251;
const PIECE = 256 * 1024;

// Writes size bytes of the pattern to res and ends it; onPiece(n) sees each piece go out.
function writePattern(res, size, onPiece = () => {}) {
  const block = Buffer.alloc(PATTERN_PERIOD * Math.ceil(PIECE / PATTERN_PERIOD) + PATTERN_PERIOD);
  for (let i = 0; i < block.length; i += 1) block[i] = i % PATTERN_PERIOD;
  let sent = 0;
  const more = () => {
    while (sent < size) {
      const offset = sent % PATTERN_PERIOD;
      const n = Math.min(PIECE, size - sent);
      sent += n;
      onPiece(n);
      if (!res.write(block.subarray(offset, offset + n))) return res.once('drain', more);
    }
    return res.end();
  };
  res.on('close', () => res.removeAllListeners('drain'));
  more();
}

module.exports = { writePattern };
