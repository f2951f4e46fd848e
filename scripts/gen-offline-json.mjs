#!/usr/bin/env node
// Writes shell/offline.json, the offline screen's looping Lottie animation: a Wi-Fi symbol that
// builds up arc by arc, dims and is struck through by a red slash, over a breathing pale-blue disc
// and a rippling ring. 210 frames at 60 fps on a 400 x 400 canvas.
//
// The document is written compactly with its keys in a fixed order. The layer position is written
// as [200.0,210.0,0], which JSON.stringify cannot produce, hence the small writer below.
//
//   node scripts/gen-offline-json.mjs            write shell/offline.json
//   node scripts/gen-offline-json.mjs --check    exit 1 when shell/offline.json differs
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const OUT = join(dirname(fileURLToPath(import.meta.url)), '..', 'shell', 'offline.json');

// A number written exactly as given.
class Raw {
  constructor(text) { this.text = text; }
}

function write(value) {
  if (value instanceof Raw) return value.text;
  if (Array.isArray(value)) return '[' + value.map(write).join(',') + ']';
  if (value !== null && typeof value === 'object') {
    return '{' + Object.entries(value).map(([k, v]) => JSON.stringify(k) + ':' + write(v)).join(',') + '}';
  }
  return JSON.stringify(value);
}

const RED = [0.937, 0.267, 0.267, 1];
const PALE_BLUE = [0.918, 0.945, 1, 1];
const BRAND_BLUE = [0.027, 0.431, 1, 1];
const FRAMES = 210;

const fixed = (k) => ({ a: 0, k });

// Keyframes from [frame, value] pairs; every one but the last eases in and out.
function animated(pairs) {
  return {
    a: 1,
    k: pairs.map(([t, s], index) => {
      const value = Array.isArray(s) ? s : [s];
      if (index === pairs.length - 1) return { t, s: value };
      const n = value.length;
      return {
        t,
        s: value,
        i: { x: Array(n).fill(0.4), y: Array(n).fill(1) },
        o: { x: Array(n).fill(0.6), y: Array(n).fill(0) }
      };
    })
  };
}

const path = (i, o, v) => ({ ty: 'sh', ks: fixed({ i, o, v, c: false }) });
const ellipse = (p, s) => ({ ty: 'el', p: fixed(p), s: fixed(s), d: 1 });
const trim = (end) => ({ ty: 'tm', s: fixed(0), e: end, o: fixed(0), m: 1 });
const stroke = (c, w) => ({ ty: 'st', c: fixed(c), o: fixed(100), w: fixed(w), lc: 2, lj: 2, ml: 4 });
const fill = (c) => ({ ty: 'fl', c: fixed(c), o: fixed(100), r: 1 });
const transform = ({ s = fixed([100, 100]), o = fixed(100) } = {}) => ({
  ty: 'tr', p: fixed([0, 0]), a: fixed([0, 0]), s, r: fixed(0), o, sk: fixed(0), sa: fixed(0)
});
const group = (nm, it) => ({ ty: 'gr', nm, it });

function layer(ind, nm, shapes) {
  return {
    ddd: 0,
    ind,
    ty: 4,
    nm,
    sr: 1,
    ks: {
      o: fixed(100),
      r: fixed(0),
      p: fixed([new Raw('200.0'), new Raw('210.0'), 0]),
      a: fixed([0, 0, 0]),
      s: fixed([100, 100, 100])
    },
    ao: 0,
    shapes,
    ip: 0,
    op: FRAMES,
    st: 0,
    bm: 0
  };
}

// The slash: a straight line from the upper left to the lower right that draws itself between
// frames 84 and 106 and fades out with the symbol.
const slashLine = () => path([[0, 0], [0, 0]], [[0, 0], [0, 0]], [[-98, -92], [98, 104]]);
const slashTrim = () => trim(animated([[0, 0], [84, 0], [106, 100], [210, 100]]));
const slashOpacity = () => animated([[0, 100], [185, 100], [205, 0], [210, 0]]);

// Quarter circles about the dot's centre (0, 55), 45 degrees either side of straight up, each one
// cubic segment. Vertices at r·√½ from the centre; tangent length h = r·4/3·tan(22.5°)·√½.
const ARCS = [
  {
    nm: 'arc1',
    v: [[-33.94112549695428, 21.058874503045715], [33.941125496954285, 21.058874503045722]],
    out: [18.745166004060962, -18.74516600406096],
    in: [-18.74516600406096, -18.745166004060962],
    opacity: [[0, 0], [12, 0], [26, 100], [80, 100], [100, 28], [185, 28], [205, 0], [210, 0]]
  },
  {
    nm: 'arc2',
    v: [[-66.46803743153546, -11.468037431535478], [66.46803743153548, -11.468037431535464]],
    out: [36.709283424619386, -36.70928342461938],
    in: [-36.70928342461938, -36.709283424619386],
    opacity: [[0, 0], [26, 0], [40, 100], [80, 100], [100, 28], [185, 28], [205, 0], [210, 0]]
  },
  {
    nm: 'arc3',
    v: [[-98.99494936611664, -43.99494936611666], [98.99494936611666, -43.99494936611664]],
    out: [54.6734008451778, -54.673400845177795],
    in: [-54.673400845177795, -54.6734008451778],
    opacity: [[0, 0], [40, 0], [54, 100], [80, 100], [100, 28], [185, 28], [205, 0], [210, 0]]
  }
];

const document = {
  v: '5.7.4',
  fr: 60,
  ip: 0,
  op: FRAMES,
  w: 400,
  h: 400,
  nm: 'brenvale-offline',
  ddd: 0,
  assets: [],
  layers: [
    layer(1, 'slash-red', [
      group('slash', [slashLine(), slashTrim(), stroke(RED, 14), transform({ o: slashOpacity() })])
    ]),
    layer(2, 'slash-gap', [
      group('slash', [slashLine(), slashTrim(), stroke(PALE_BLUE, 30), transform({ o: slashOpacity() })])
    ]),
    layer(3, 'wifi', [
      group('dot', [
        ellipse([0, 55], [26, 26]),
        fill(BRAND_BLUE),
        transform({ o: animated([[0, 0], [8, 100], [80, 100], [100, 35], [185, 35], [205, 0], [210, 0]]) })
      ]),
      ...ARCS.map((arc) => group(arc.nm, [
        path([[0, 0], arc.in], [arc.out, [0, 0]], arc.v),
        stroke(BRAND_BLUE, 15),
        transform({ o: animated(arc.opacity) })
      ]))
    ]),
    layer(4, 'ripple', [
      group('ripple', [
        ellipse([0, 0], [300, 300]),
        stroke(BRAND_BLUE, 3),
        transform({
          s: animated([[0, [80, 80]], [120, [128, 128]], [210, [128, 128]]]),
          o: animated([[0, 45], [120, 0], [210, 0]])
        })
      ])
    ]),
    layer(5, 'halo', [
      group('halo', [
        ellipse([0, 0], [300, 300]),
        fill(PALE_BLUE),
        transform({ s: animated([[0, [92, 92]], [105, [102, 102]], [210, [92, 92]]]) })
      ])
    ])
  ]
};

const text = write(document);

if (process.argv.includes('--check')) {
  let current = '';
  try { current = readFileSync(OUT, 'utf8'); } catch { /* missing counts as different */ }
  if (current !== text) {
    console.error(`shell/offline.json is out of date (${current.length} bytes, expected ${text.length})`);
    process.exit(1);
  }
} else {
  writeFileSync(OUT, text);
  console.log(`wrote ${OUT} (${Buffer.byteLength(text)} bytes)`);
}
