'use strict';
// The offline animation (shell/offline.json) and the animation player taken from npm.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { SHELL, ROOT, PLAYER_PATH } = require('./helpers/page');

const text = fs.readFileSync(path.join(SHELL, 'offline.json'), 'utf8');
const doc = JSON.parse(text);
const layer = (nm) => doc.layers.find((l) => l.nm === nm);
const group = (layerName, nm) => layer(layerName).shapes.find((g) => g.nm === nm);
const item = (g, ty) => g.it.find((i) => i.ty === ty);
// [frame, value] pairs of an animated property (first component of each value).
const frames = (prop) => prop.k.map((k) => [k.t, k.s.length === 1 ? k.s[0] : k.s]);

describe('offline.json', () => {
  test('is compact, 7993 bytes, and what the generator writes', () => {
    assert.equal(fs.statSync(path.join(SHELL, 'offline.json')).size, 7993);
    assert.ok(!/\s/.test(text));
    execFileSync(process.execPath, [path.join(ROOT, 'scripts', 'gen-offline-json.mjs'), '--check']);
  });

  test('top level and layers', () => {
    assert.deepEqual(Object.keys(doc), ['v', 'fr', 'ip', 'op', 'w', 'h', 'nm', 'ddd', 'assets', 'layers']);
    assert.deepEqual({ ...doc, layers: undefined },
      { v: '5.7.4', fr: 60, ip: 0, op: 210, w: 400, h: 400, nm: 'brenvale-offline', ddd: 0, assets: [], layers: undefined });
    assert.deepEqual(doc.layers.map((l) => [l.ind, l.nm]),
      [[1, 'slash-red'], [2, 'slash-gap'], [3, 'wifi'], [4, 'ripple'], [5, 'halo']]);
    for (const l of doc.layers) {
      assert.deepEqual(Object.keys(l), ['ddd', 'ind', 'ty', 'nm', 'sr', 'ks', 'ao', 'shapes', 'ip', 'op', 'st', 'bm']);
      assert.deepEqual({ ...l, ind: 0, nm: '', shapes: [] }, {
        ddd: 0, ind: 0, ty: 4, nm: '', sr: 1,
        ks: { o: { a: 0, k: 100 }, r: { a: 0, k: 0 }, p: { a: 0, k: [200, 210, 0] }, a: { a: 0, k: [0, 0, 0] }, s: { a: 0, k: [100, 100, 100] } },
        ao: 0, shapes: [], ip: 0, op: 210, st: 0, bm: 0
      });
    }
    assert.equal(text.split('"p":{"a":0,"k":[200.0,210.0,0]}').length - 1, 5);
    assert.deepEqual(layer('wifi').shapes.map((g) => g.nm), ['dot', 'arc1', 'arc2', 'arc3']);
  });

  test('items, keyframes and easing', () => {
    const itemKeys = {
      sh: ['ty', 'ks'], el: ['ty', 'p', 's', 'd'], tm: ['ty', 's', 'e', 'o', 'm'],
      st: ['ty', 'c', 'o', 'w', 'lc', 'lj', 'ml'], fl: ['ty', 'c', 'o', 'r'], tr: ['ty', 'p', 'a', 's', 'r', 'o', 'sk', 'sa']
    };
    const animatedProps = [];
    for (const l of doc.layers) {
      for (const g of l.shapes) {
        assert.deepEqual(Object.keys(g), ['ty', 'nm', 'it']);
        assert.equal(g.it[g.it.length - 1].ty, 'tr');
        for (const it of g.it) {
          assert.deepEqual(Object.keys(it), itemKeys[it.ty], `${g.nm} ${it.ty}`);
          for (const value of Object.values(it)) if (value && value.a === 1) animatedProps.push(value);
        }
      }
    }
    assert.equal(animatedProps.length, 11);
    for (const prop of animatedProps) {
      prop.k.forEach((key, index) => {
        const n = key.s.length;
        if (index === prop.k.length - 1) {
          assert.deepEqual(Object.keys(key), ['t', 's']);
        } else {
          assert.deepEqual(key, { t: key.t, s: key.s, i: { x: Array(n).fill(0.4), y: Array(n).fill(1) }, o: { x: Array(n).fill(0.6), y: Array(n).fill(0) } });
          assert.deepEqual(Object.keys(key), ['t', 's', 'i', 'o']);
        }
      });
    }
  });

  test('the drawing', () => {
    const RED = [0.937, 0.267, 0.267, 1];
    const PALE = [0.918, 0.945, 1, 1];
    const BLUE = [0.027, 0.431, 1, 1];
    const slashOpacity = [[0, 100], [185, 100], [205, 0], [210, 0]];
    for (const [nm, colour, width] of [['slash-red', RED, 14], ['slash-gap', PALE, 30]]) {
      const g = group(nm, 'slash');
      assert.deepEqual(item(g, 'sh').ks.k, { i: [[0, 0], [0, 0]], o: [[0, 0], [0, 0]], v: [[-98, -92], [98, 104]], c: false });
      assert.deepEqual(frames(item(g, 'tm').e), [[0, 0], [84, 0], [106, 100], [210, 100]]);
      assert.deepEqual(item(g, 'st').c.k, colour);
      assert.equal(item(g, 'st').w.k, width);
      assert.deepEqual(frames(item(g, 'tr').o), slashOpacity);
    }

    const dot = group('wifi', 'dot');
    assert.deepEqual([item(dot, 'el').p.k, item(dot, 'el').s.k, item(dot, 'fl').c.k], [[0, 55], [26, 26], BLUE]);
    assert.deepEqual(frames(item(dot, 'tr').o), [[0, 0], [8, 100], [80, 100], [100, 35], [185, 35], [205, 0], [210, 0]]);

    const arcs = { arc1: [48, 12, 26], arc2: [94, 26, 40], arc3: [140, 40, 54] };
    for (const [nm, [r, from, to]] of Object.entries(arcs)) {
      const g = group('wifi', nm);
      const { i, o, v, c } = item(g, 'sh').ks.k;
      const s = r * Math.SQRT1_2;
      const h = r * (4 / 3) * Math.tan(Math.PI / 8) * Math.SQRT1_2;
      const close = (actual, expected) => assert.ok(Math.abs(actual - expected) < 1e-9, `${nm}: ${actual} vs ${expected}`);
      assert.equal(c, false);
      [[v[0], [-s, 55 - s]], [v[1], [s, 55 - s]], [o[0], [h, -h]], [i[1], [-h, -h]]].forEach(([p, e]) => {
        close(p[0], e[0]);
        close(p[1], e[1]);
      });
      assert.deepEqual([i[0], o[1]], [[0, 0], [0, 0]]);
      assert.deepEqual(item(g, 'st').c.k, BLUE);
      assert.equal(item(g, 'st').w.k, 15);
      assert.deepEqual(frames(item(g, 'tr').o), [[0, 0], [from, 0], [to, 100], [80, 100], [100, 28], [185, 28], [205, 0], [210, 0]]);
    }
    assert.deepEqual(item(group('wifi', 'arc1'), 'sh').ks.k.v[0], [-33.94112549695428, 21.058874503045715]);
    assert.deepEqual(item(group('wifi', 'arc3'), 'sh').ks.k.o[0], [54.6734008451778, -54.673400845177795]);

    const ripple = group('ripple', 'ripple');
    assert.deepEqual([item(ripple, 'el').s.k, item(ripple, 'st').w.k], [[300, 300], 3]);
    assert.deepEqual(frames(item(ripple, 'tr').s), [[0, [80, 80]], [120, [128, 128]], [210, [128, 128]]]);
    assert.deepEqual(frames(item(ripple, 'tr').o), [[0, 45], [120, 0], [210, 0]]);

    const halo = group('halo', 'halo');
    assert.deepEqual(item(halo, 'fl').c.k, PALE);
    assert.deepEqual(frames(item(halo, 'tr').s), [[0, [92, 92]], [105, [102, 102]], [210, [92, 92]]]);
    assert.deepEqual(item(halo, 'tr').o, { a: 0, k: 100 });
  });
});

test('the animation player from npm is lottie-web 5.13.0, light build, 168394 bytes', () => {
  assert.equal(fs.statSync(PLAYER_PATH).size, 168394);
  const pkg = JSON.parse(fs.readFileSync(path.join(ROOT, 'node_modules', 'lottie-web', 'package.json'), 'utf8'));
  assert.equal(pkg.version, '5.13.0');
});
