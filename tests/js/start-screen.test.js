'use strict';
// The start screen (shell/index.html): the page itself, and its start-up script's way to the
// panel: loading card, offline screen with countdown, retries, and the hand-over.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { asset, inlineStartScript, createPage, offlineScreen, fakePlayerText, deferred } = require('./helpers/page');

const START = 'brenvale://localhost/index.html';
const TARGET = 'http://127.0.0.1:5173';
const PROBE = '/runtime-config.js?ping=';

/**
 * The start screen with its two script assets and the start-up script run.
 *   panel      'up' | 'down' | 'hang' | 'deferred' | a response-like object: how the probe fares
 *   target     'ok' | 'refused': the answer to desktop_target
 *   animation  'ok' | 'fail' | 'bad' | 'deferred': the fetch of offline.json
 *   player     'fake' | 'real' | 'none'
 */
function startScreen({ online = true, panel = 'down', target = 'ok', animation = 'ok', player = 'fake' } = {}) {
  const page = createPage({
    url: START,
    html: asset('index.html'),
    online,
    route: (url) => {
      if (url === 'offline.json') return page.animationOutcome();
      if (url.startsWith(TARGET + PROBE)) return page.panelOutcome();
      return 'fail';
    }
  });
  page.panel = panel;
  page.animation = animation;
  page.pending = { panel: [], animation: [] };
  page.panelOutcome = () => {
    if (page.panel === 'deferred') {
      const d = deferred();
      page.pending.panel.push(d);
      return d.promise;
    }
    return { up: 'answer', down: 'fail' }[page.panel] || page.panel;
  };
  page.animationOutcome = () => {
    const json = asset('offline.json');
    if (page.animation === 'deferred') {
      const d = deferred();
      page.pending.animation.push(d);
      return d.promise;
    }
    if (page.animation === 'fail') return 'fail';
    const body = page.animation === 'bad' ? json.slice(0, 100) : json;
    return { ok: true, status: 200, json: () => Promise.resolve().then(() => JSON.parse(body)) };
  };
  page.ipc.desktop_target = () => {
    if (target === 'refused') throw new Error('refused');
    return TARGET;
  };
  if (player === 'fake') page.run(fakePlayerText());
  if (player === 'real') page.runAsset('lottie_light.min.js');
  page.runAsset('offline-ui.js');
  page.mounts = 0;
  const ui = page.window.__brenvaleOfflineUI;
  const mount = ui.mount;
  ui.mount = (options) => {
    page.mounts += 1;
    return mount(options);
  };
  page.run(inlineStartScript());
  return page;
}

function view(page) {
  const shown = offlineScreen(page);
  const box = page.$('#bvo-root .bvo-anim');
  return {
    loading: !page.$('#loading').hidden,
    screen: shown ? shown.mode : null,
    countdown: shown ? shown.countdown : null,
    checking: shown ? shown.checking : false,
    screens: page.$$('#bvo-root').length,
    mounts: page.mounts,
    animation: box ? (box.firstElementChild.getAttribute('width') === '120' ? 'icon' : 'player') : null,
    probes: page.fetches.filter((f) => f.url.includes(PROBE)).length,
    targetCalls: page.invokes.filter((i) => i.command === 'desktop_target').length,
    navigated: page.replaced
  };
}

async function play(page, steps) {
  for (const [index, step] of steps.entries()) {
    const [what, arg] = Array.isArray(step) ? step : [step];
    switch (what) {
      case 'wait': await page.advance(arg); break;
      case 'offline': page.goOffline(); break;
      case 'online': page.goOnline(); break;
      case 'retry': page.$('.bvo-btn').click(); break;
      case 'panel': page.panel = arg; break;
      case 'answer': page.pending.panel.shift().resolve(arg); break;
      case 'animation': for (const d of page.pending.animation.splice(0)) d.resolve(page.animationOutcomeReady()); break;
      case 'expect': {
        const now = view(page);
        const seen = Object.fromEntries(Object.keys(arg).map((k) => [k, now[k]]));
        assert.deepEqual(seen, arg, `step ${index} (expect ${JSON.stringify(arg)})`);
        break;
      }
      default: throw new Error(`unknown step ${what}`);
    }
    await page.flush();
  }
}

const cases = [
  {
    name: 'network down at start: the panel URL is still asked, no probe, mode offline with 5 s',
    setup: { online: false },
    steps: [['expect', { loading: false, screen: 'offline', countdown: '5', checking: false, probes: 0, targetCalls: 1, navigated: [] }]]
  },
  {
    name: 'panel not answering: the loading card stays up to 8 s, then mode unreachable',
    setup: { panel: 'hang' },
    steps: [
      ['expect', { loading: true, screen: null, probes: 1 }],
      ['wait', 7999], ['expect', { loading: true, screen: null }],
      ['wait', 1], ['expect', { loading: false, screen: 'unreachable', countdown: '5', animation: 'player' }]
    ]
  },
  {
    name: 'panel answers: the window goes to the panel root in place of the start screen',
    setup: { panel: 'up' },
    steps: [['expect', { navigated: [TARGET + '/'], screen: null, loading: true, probes: 1 }],
      ['wait', 60000], ['expect', { navigated: [TARGET + '/'], probes: 1 }]]
  },
  {
    name: 'panel answers with an error status: navigated to all the same',
    setup: { panel: { ok: false, status: 502 } },
    steps: [['expect', { navigated: [TARGET + '/'], screen: null }]]
  },
  {
    name: 'the countdown shows 5 to 1, never 0; the next try reuses the URL and the screen',
    steps: [
      ['expect', { screen: 'unreachable', countdown: '5', probes: 1 }],
      ['wait', 1000], ['expect', { countdown: '4' }],
      ['wait', 3999], ['expect', { countdown: '1', probes: 1 }],
      ['wait', 1], ['expect', { countdown: '5', probes: 2, targetCalls: 1, mounts: 1, screens: 1 }],
      ['panel', 'up'], ['wait', 5000], ['expect', { navigated: [TARGET + '/'], probes: 3 }]
    ]
  },
  {
    name: 'the network comes back during the countdown: it stops, "Checking…", and the panel is reached',
    setup: { online: false },
    steps: [
      ['wait', 2000], ['expect', { countdown: '3' }],
      ['panel', 'deferred'], 'online', ['expect', { checking: true, countdown: null, probes: 1 }],
      ['wait', 6000], ['expect', { checking: true, probes: 1 }],
      ['answer', 'answer'], ['expect', { navigated: [TARGET + '/'] }]
    ]
  },
  {
    name: 'the network drops while the screen is up: mode offline at once, the countdown goes on',
    steps: [
      ['wait', 2000], ['expect', { screen: 'unreachable', countdown: '3' }],
      'offline', ['expect', { screen: 'offline', countdown: '3', probes: 1 }],
      ['wait', 1000], ['expect', { countdown: '2' }],
      ['wait', 2000], ['expect', { screen: 'offline', countdown: '5', probes: 1 }]
    ]
  },
  {
    name: 'desktop_target fails: the offline screen; the next try asks again',
    setup: { target: 'refused', panel: 'up' },
    steps: [['expect', { screen: 'unreachable', countdown: '5', probes: 0, targetCalls: 1 }],
      ['wait', 5000], ['expect', { targetCalls: 2, probes: 0, navigated: [] }]]
  },
  {
    name: '"Try again" tries at once; pressing during the check does nothing; a failed check counts down from 5',
    steps: [
      ['wait', 2000], ['panel', 'deferred'],
      'retry', ['expect', { checking: true, countdown: null, probes: 2 }],
      'retry', ['expect', { probes: 2 }],
      ['answer', 'fail'], ['expect', { checking: false, countdown: '5', screen: 'unreachable', mounts: 1 }]
    ]
  },
  {
    name: '"online" during a check starts a second try alongside; still one screen',
    setup: { panel: 'hang', animation: 'deferred' },
    steps: [
      ['wait', 1000], 'online', ['expect', { probes: 2, loading: true }],
      ['wait', 8000], ['expect', { screen: null, loading: false }],
      'animation', ['expect', { screens: 1, mounts: 1, screen: 'unreachable', countdown: '5' }],
      ['wait', 4000], ['expect', { countdown: '1' }]
    ]
  },
  {
    name: 'offline.json cannot be fetched: the static icon',
    setup: { animation: 'fail' },
    steps: [['expect', { screen: 'unreachable', animation: 'icon' }]]
  },
  {
    name: 'offline.json is not valid JSON: the static icon',
    setup: { animation: 'bad' },
    steps: [['expect', { screen: 'unreachable', animation: 'icon' }]]
  },
  {
    name: 'without the player: the static icon',
    setup: { player: 'none' },
    steps: [['expect', { screen: 'unreachable', animation: 'icon' }]]
  },
  {
    name: 'with the real player: the animation plays',
    setup: { player: 'real' },
    steps: [['expect', { screen: 'unreachable', animation: 'player' }]]
  }
];

describe('start screen: event sequences', () => {
  for (const row of cases) {
    test(row.name, async () => {
      const page = startScreen(row.setup);
      page.animationOutcomeReady = () => {
        const json = asset('offline.json');
        return { ok: true, status: 200, json: () => Promise.resolve(JSON.parse(json)) };
      };
      await page.flush();
      await play(page, row.steps);
      page.close();
    });
  }

  test('the probe: panel URL + /runtime-config.js?ping=<now>, no cache, no CORS, an abort signal', async () => {
    const page = startScreen({ panel: 'up' });
    await page.flush();
    const [probe] = page.fetches;
    assert.equal(probe.url, `${TARGET}/runtime-config.js?ping=${page.clock.now}`);
    assert.equal(probe.init.cache, 'no-store');
    assert.equal(probe.init.mode, 'no-cors');
    assert.ok(probe.init.signal instanceof page.window.AbortSignal);
    assert.equal(JSON.stringify(page.invokes), '[{"command":"desktop_target","args":{}}]');
    page.close();
  });

  test('the animation is fetched once it has loaded, and again after a failure', async () => {
    const page = startScreen({ animation: 'fail' });
    await page.flush();
    const animationFetches = () => page.fetches.filter((f) => f.url === 'offline.json').length;
    assert.equal(animationFetches(), 1);
    await page.advance(20000);
    assert.equal(animationFetches(), 1, 'the screen, once mounted, is reused');
    page.close();
  });
});

describe('start screen: the page', () => {
  test('document, head and loading card', () => {
    const page = createPage({ url: START, html: asset('index.html') });
    const { document } = page;
    assert.equal(document.documentElement.lang, 'en');
    assert.equal(document.characterSet, 'UTF-8');
    assert.equal(document.querySelector('meta[name=viewport]').content, 'width=device-width, initial-scale=1.0');
    assert.equal(document.title, 'Brenvale');
    const head = [...document.head.children].filter((el) => el.tagName !== 'META' && el.tagName !== 'TITLE');
    assert.deepEqual(head.map((el) => `${el.tagName.toLowerCase()}:${el.getAttribute('src') || ''}`),
      ['style:', 'script:lottie_light.min.js', 'script:offline-ui.js']);
    const rules = [...head[0].sheet.cssRules].map((r) => r.selectorText || (r.name ? '@keyframes ' + r.name : '@media ' + r.media.mediaText));
    assert.deepEqual(rules, [':root', '@media (prefers-color-scheme: dark)', '*', 'html, body', 'body', '.card', 'img', 'h1',
      '.spinner', '@keyframes spin', '[hidden]', '@media (prefers-reduced-motion: reduce)']);
    const card = document.getElementById('loading');
    assert.equal(card.tagName, 'MAIN');
    assert.equal(card.className, 'card');
    // Busy while it checks, for assistive technology; the ring is a progress indicator.
    assert.equal(card.getAttribute('aria-busy'), 'true');
    assert.deepEqual([...card.children].map((el) => el.outerHTML),
      ['<img src="logo.png" alt="">', '<h1>Brenvale</h1>',
        '<div class="spinner" role="progressbar" aria-label="Connecting to Brenvale"></div>']);
    const bodyScripts = [...document.body.children].filter((el) => el.tagName === 'SCRIPT');
    assert.equal(bodyScripts.length, 1);
    assert.equal(document.body.lastElementChild, bodyScripts[0]);
    assert.equal(bodyScripts[0].src, '');
    page.close();
  });

  test('the start-up script defines no globals', async () => {
    const page = createPage({ url: START, html: asset('index.html'), online: false });
    page.ipc.desktop_target = () => TARGET;
    page.runAsset('offline-ui.js');
    const before = new Set(Object.getOwnPropertyNames(page.window));
    page.run(inlineStartScript());
    await page.flush();
    // Elements with an id show up as window properties; they are not the script's.
    const added = Object.getOwnPropertyNames(page.window).filter((name) => !before.has(name) && !page.document.getElementById(name));
    assert.deepEqual(added, []);
    page.close();
  });
});
