'use strict';
// The start-screen logo and the packaging icons drawn by scripts/draw-icons: each the size its
// name gives, the window icon with an alpha channel, the logo without one.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT } = require('./helpers/page');

// Width, height, bit depth and colour type from a PNG's header.
function png(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  assert.equal(bytes.subarray(12, 16).toString('latin1'), 'IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colour: bytes[25] };
}
const read = (name) => fs.readFileSync(path.join(ROOT, name));
const RGB = 2;
const RGBA = 6;

test('PNG files', () => {
  const cases = [
    ['shell/logo.png', 256, RGB],
    ['icons/32x32.png', 32, RGBA],
    ['icons/128x128.png', 128, RGBA],
    ['icons/128x128@2x.png', 256, RGBA]
  ];
  for (const [name, size, colour] of cases) {
    assert.deepEqual(png(read(name)), { width: size, height: size, depth: 8, colour }, name);
  }
});

test('icon.ico holds 16, 32, 48 and 256 pixel images', () => {
  const ico = read('icons/icon.ico');
  assert.equal(ico.readUInt16LE(2), 1);
  const count = ico.readUInt16LE(4);
  const sizes = [];
  for (let i = 0; i < count; i += 1) {
    const entry = 6 + 16 * i;
    sizes.push([ico[entry] || 256, ico[entry + 1] || 256]);
  }
  assert.deepEqual(sizes, [[16, 16], [32, 32], [48, 48], [256, 256]]);
});

test('icon.icns holds 16 to 1024 pixel images', () => {
  const icns = read('icons/icon.icns');
  assert.equal(icns.subarray(0, 4).toString('latin1'), 'icns');
  assert.equal(icns.readUInt32BE(4), icns.length);
  const types = [];
  for (let at = 8; at < icns.length; at += icns.readUInt32BE(at + 4)) types.push(icns.subarray(at, at + 4).toString('latin1'));
  for (const type of ['is32', 'il32', 'ih32', 'it32', 'ic08', 'ic09', 'ic10']) assert.ok(types.includes(type), type);
  // The large sizes are PNG or JPEG 2000 images (png2icns writes JPEG 2000, whose 'ihdr' box
  // holds the height, then the width).
  for (const type of ['ic08', 'ic09', 'ic10']) {
    const at = icns.indexOf(type);
    const body = icns.subarray(at + 8, at + icns.readUInt32BE(at + 4));
    let width;
    let height;
    if (body[0] === 0x89) {
      ({ width, height } = png(body));
    } else {
      const ihdr = body.indexOf('ihdr');
      assert.ok(ihdr > 0, `${type}: neither PNG nor JPEG 2000`);
      height = body.readUInt32BE(ihdr + 4);
      width = body.readUInt32BE(ihdr + 8);
    }
    const size = { ic08: 256, ic09: 512, ic10: 1024 }[type];
    assert.deepEqual([width, height], [size, size], type);
  }
});
