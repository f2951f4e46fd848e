'use strict';
// The connection watch (shell/desktop-offline.js): when the offline screen covers a panel page,
// what it shows, when it probes the API, and how the page comes back.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { asset, createPage, offlineScreen, fakePlayerText, deferred } = require('./helpers/page');

const PANEL = 'https://app.brenvale.com/mail/inbox';
const HEALTH = '/health?ping=';

function goodKit() {
  return { player: fakePlayerText(), ui: asset('offline-ui.js'), animation: asset('offline.json') };
}

/**
 * A panel page with the watch running.
 *   api    'up' | 'down' | 'hang' | a response-like object: how the health probe fares
 *   hook   'none' | 'ok' | 'throws': the panel's reset hook
 *   kit    'ok' | 'refused' | 'deferred' | a kit record
 */
function watchedPage({ url = PANEL, online = true, api = 'down', hook = 'ok', kit = 'ok', config } = {}) {
  const page = createPage({
    url,
    online,
    route: (target) => {
      if (!target.includes(HEALTH)) return 'answer';
      if (page.api === 'refused' || page.api === 'report-only') {
        // The engine reports the refusal to the page, then fails the request.
        violation(page, target, page.api === 'refused' ? 'enforce' : 'report');
        return page.api === 'refused' ? 'fail' : 'answer';
      }
      return { up: 'answer', down: 'fail' }[page.api] || page.api;
    }
  });
  page.api = api;
  page.hookCalls = 0;
  page.pendingKits = [];
  if (config !== undefined) page.window.__APP_CONFIG__ = config;
  if (hook !== 'none') {
    page.window.__brenvalePanelResetApis = () => {
      page.hookCalls += 1;
      if (hook === 'throws') throw new Error('panel broke');
    };
  }
  if (kit !== 'refused') {
    page.ipc.desktop_offline_kit = () => {
      if (kit === 'ok') return goodKit();
      if (kit === 'deferred') {
        const pending = deferred();
        page.pendingKits.push(pending);
        return pending.promise;
      }
      return kit;
    };
  }
  // As the shell injects them: the refresh-all script first (its rule for unsent text), then
  // the watch.
  page.runAsset('desktop-refresh.js');
  page.runAsset('desktop-offline.js');
  return page;
}

// A securitypolicyviolation event as the engine fires it at the document.
function violation(page, blockedURI, disposition = 'enforce', directive = 'connect-src') {
  const event = new page.window.Event('securitypolicyviolation', { bubbles: true, composed: true });
  Object.assign(event, { blockedURI, disposition, effectiveDirective: directive, violatedDirective: directive });
  page.document.dispatchEvent(event);
}

function view(page) {
  const shown = offlineScreen(page);
  const box = page.$('#bvo-root .bvo-anim');
  return {
    screen: shown ? shown.mode : null,
    countdown: shown ? shown.countdown : null,
    checking: shown ? shown.checking : false,
    screens: page.$$('#bvo-root').length,
    animation: box ? (box.firstElementChild.getAttribute('width') === '120' ? 'icon' : 'player') : null,
    probes: page.fetches.filter((f) => f.url.includes(HEALTH)).length,
    reloads: page.reloads,
    hookCalls: page.hookCalls,
    kitCalls: page.invokes.filter((i) => i.command === 'desktop_offline_kit').length
  };
}

// One test for each row of a table: a watched page set up as the row says, then its steps.
function playRows(rows) {
  for (const row of rows) {
    test(row.name, async () => {
      const page = watchedPage(row.setup);
      await page.flush();
      await play(page, row.steps);
      page.close();
    });
  }
}

async function play(page, steps) {
  for (const [index, step] of steps.entries()) {
    const [what, arg] = Array.isArray(step) ? step : [step];
    switch (what) {
      case 'wait': await page.advance(arg); break;
      case 'offline': page.goOffline(); break;
      case 'online': page.goOnline(); break;
      case 'flag': page.online = arg; break;
      case 'focus': page.focus(); break;
      case 'wake': page.window.dispatchEvent(new page.window.Event('brenvale-connection-check')); break;
      case 'retry': page.$('.bvo-btn').click(); break;
      case 'api': page.api = arg; break;
      case 'config': page.window.__APP_CONFIG__ = arg; break;
      case 'violation': violation(page, arg); break;
      case 'type': {
        // Focuses a new field of the given kind and types the given text into it.
        const [tag, type, text] = arg;
        const field = page.document.createElement(tag);
        if (type) field.type = type;
        if (tag === 'div') field.contentEditable = 'true';
        field.tabIndex = 0;
        page.document.body.appendChild(field);
        field.focus();
        page.type(field, text);
        break;
      }
      // The panel sends what was typed: its composer is emptied (by the page, not by typing).
      case 'send': page.$$('input, textarea').forEach((field) => { field.value = ''; }); break;
      case 'kit': for (const pending of page.pendingKits.splice(0)) pending.resolve(goodKit()); break;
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

// Two failed heartbeats bring the screen up at 30 s while online.
const COVERED_BY_MISSES = [['wait', 30000], ['expect', { screen: 'unreachable', countdown: '5', probes: 2 }]];
// An "offline" event that holds brings the screen up 1.5 s later.
const COVERED_OFFLINE = ['offline', ['wait', 1500], ['expect', { screen: 'offline', countdown: '5' }]];

const cases = [
  {
    name: 'no probe at start; a single failed heartbeat brings no screen, the second does',
    steps: [
      ['wait', 14999], ['expect', { probes: 0, screen: null }],
      ['wait', 1], ['expect', { probes: 1, screen: null, kitCalls: 0 }],
      ['wait', 15000], ['expect', { probes: 2, screen: 'unreachable', countdown: '5', checking: false, kitCalls: 1, animation: 'player' }]
    ]
  },
  {
    name: 'an answer between two misses starts counting again',
    steps: [
      ['wait', 15000], ['api', 'up'], ['wait', 15000], ['api', 'down'], ['wait', 15000],
      ['expect', { probes: 3, screen: null }],
      ['wait', 15000], ['expect', { probes: 4, screen: 'unreachable' }]
    ]
  },
  {
    name: 'a probe without an answer is aborted after 6 s and counts as a miss; one probe at a time',
    setup: { api: 'hang' },
    steps: [
      'focus', 'focus', ['expect', { probes: 1 }],
      ['wait', 5999], 'focus', ['expect', { probes: 1, screen: null }],
      ['wait', 1], 'focus', ['expect', { probes: 2, screen: null }],
      ['wait', 6000], ['expect', { probes: 2, screen: 'unreachable', countdown: '5' }]
    ]
  },
  {
    name: 'focus without a screen probes at once',
    setup: { api: 'up' },
    steps: ['focus', ['expect', { probes: 1, screen: null }], 'focus', ['expect', { probes: 2 }]]
  },
  {
    name: 'woken by the shell: probes at once, and the heartbeat keeps its beat',
    setup: { api: 'up' },
    steps: [['wait', 5000], 'wake', ['expect', { probes: 1, screen: null }],
      ['wait', 9999], ['expect', { probes: 1 }], ['wait', 1], ['expect', { probes: 2 }]]
  },
  {
    name: 'woken while the browser still reports itself offline: probes once it is online, no screen from it',
    setup: { api: 'up' },
    steps: [['flag', false], 'wake', ['expect', { probes: 0, screen: null }],
      'online', ['expect', { probes: 1, screen: null }]]
  },
  {
    name: 'woken with the screen up: probes without waiting for the countdown; the API answers and the screen goes',
    steps: [...COVERED_BY_MISSES, ['api', 'up'], ['wait', 1000], ['expect', { countdown: '4' }],
      'wake', ['expect', { screen: null, probes: 3, hookCalls: 1, reloads: 0 }]]
  },
  {
    name: 'woken, the API away: one miss, the screen at the next heartbeat',
    steps: [['wait', 5000], 'wake', ['expect', { probes: 1, screen: null }],
      ['wait', 10000], ['expect', { probes: 2, screen: 'unreachable' }]]
  },
  {
    name: '"offline" then "online" within 1500 ms: no screen, no probe',
    steps: ['offline', ['wait', 1499], 'online', ['wait', 5000], ['expect', { screen: null, probes: 0, kitCalls: 0 }]]
  },
  {
    name: '"offline" that holds 1500 ms: the screen in mode offline, without a probe',
    steps: ['offline', ['wait', 1499], ['expect', { screen: null }], ['wait', 1],
      ['expect', { screen: 'offline', countdown: '5', probes: 0, kitCalls: 1 }]]
  },
  {
    name: 'two "offline" events: the confirmation runs from the second',
    steps: ['offline', ['wait', 1000], 'offline', ['wait', 1000], ['expect', { screen: null }],
      ['wait', 500], ['expect', { screen: 'offline' }]]
  },
  {
    name: 'the countdown shows 5 to 1, then checks; while offline no request is made',
    steps: [...COVERED_OFFLINE,
      ['wait', 1000], ['expect', { countdown: '4' }],
      ['wait', 3000], ['expect', { countdown: '1' }],
      ['wait', 1000], ['expect', { screen: 'offline', countdown: '5', checking: false, probes: 0 }]]
  },
  {
    name: 'one miss while the browser reports itself offline brings the screen up',
    steps: [['flag', false], 'focus', ['expect', { screen: 'offline', probes: 0 }]]
  },
  {
    name: 'starting while offline shows the screen at once',
    setup: { online: false },
    steps: [['expect', { screen: 'offline', countdown: '5', kitCalls: 1 }]]
  },
  {
    name: 'with the screen up, "online" probes at once; the API answers: screen gone, hook called, no reload; heartbeat again',
    setup: { api: 'up' },
    steps: [...COVERED_OFFLINE, ['wait', 2000], 'online',
      ['expect', { screen: null, probes: 1, hookCalls: 1, reloads: 0 }],
      ['wait', 14999], ['expect', { probes: 1 }], ['wait', 1], ['expect', { probes: 2, screen: null }]]
  },
  {
    name: 'the API answers and the panel has no hook: the page reloads',
    setup: { hook: 'none' },
    steps: [...COVERED_BY_MISSES, ['api', 'up'], ['wait', 5000], ['expect', { screen: null, reloads: 1 }]]
  },
  {
    name: 'the hook throws: the page reloads',
    setup: { hook: 'throws' },
    steps: [...COVERED_BY_MISSES, ['api', 'up'], ['wait', 5000], ['expect', { screen: null, hookCalls: 1, reloads: 1 }]]
  },
  {
    name: 'an error status from the API counts as an answer',
    steps: [...COVERED_BY_MISSES, ['api', { ok: false, status: 503 }], ['wait', 5000],
      ['expect', { screen: null, hookCalls: 1, reloads: 0 }]]
  },
  {
    name: 'the countdown checks after 5 s; a failed check counts down from 5 again in mode unreachable',
    steps: [...COVERED_BY_MISSES, ['api', 'hang'],
      ['wait', 4999], ['expect', { countdown: '1', probes: 2 }],
      ['wait', 1], ['expect', { checking: true, countdown: null, probes: 3 }],
      ['wait', 6000], ['expect', { checking: false, countdown: '5', screen: 'unreachable', probes: 3 }]]
  },
  {
    name: '"Try again" checks at once; presses, focus and "online" during the check are ignored',
    steps: [...COVERED_BY_MISSES, ['api', 'hang'], ['wait', 2000], ['expect', { countdown: '3' }],
      'retry', ['expect', { checking: true, probes: 3 }],
      'retry', 'focus', 'online', ['wait', 5999], ['expect', { checking: true, probes: 3 }],
      ['wait', 1], ['expect', { checking: false, countdown: '5', probes: 3 }]]
  },
  {
    name: 'with the screen up, focus and the heartbeat do nothing',
    steps: [...COVERED_BY_MISSES, 'focus', ['wait', 4999], ['expect', { probes: 2, countdown: '1' }]]
  },
  {
    name: 'a held "offline" while the screen is up switches it to mode offline; the countdown goes on',
    steps: [...COVERED_BY_MISSES, ['wait', 2000], ['expect', { countdown: '3' }],
      'offline', ['wait', 1500], ['expect', { screen: 'offline', countdown: '2' }]]
  },
  {
    name: 'the kit is asked for once per page',
    steps: [...COVERED_BY_MISSES, ['api', 'up'], ['wait', 5000], ['expect', { screen: null, kitCalls: 1 }],
      ['api', 'down'], ['wait', 30000], ['expect', { screen: 'unreachable', kitCalls: 1, screens: 1 }]]
  },
  {
    name: 'two shows before the kit arrives: the kit is asked twice, one screen comes up',
    setup: { kit: 'deferred' },
    steps: ['offline', ['wait', 1500], ['expect', { kitCalls: 1, screen: null }],
      'focus', ['expect', { kitCalls: 2, screen: null }],
      'kit', ['expect', { screens: 1, screen: 'offline', countdown: '5' }]]
  },
  {
    name: 'the kit is refused: the page reloads',
    setup: { kit: 'refused' },
    steps: [...COVERED_OFFLINE.slice(0, 2), ['expect', { screen: null, kitCalls: 1, reloads: 1 }]]
  },
  {
    name: 'the kit\'s ui text throws: the page reloads',
    setup: { kit: { player: '', ui: 'throw new Error("broken")', animation: '{}' } },
    steps: [...COVERED_OFFLINE.slice(0, 2), ['expect', { screen: null, reloads: 1 }]]
  },
  {
    name: 'the kit\'s ui text defines no component: the page reloads',
    setup: { kit: { player: '', ui: '', animation: '{}' } },
    steps: [...COVERED_OFFLINE.slice(0, 2), ['expect', { screen: null, reloads: 1 }]]
  },
  {
    name: 'the kit\'s player throws: the static icon',
    setup: { kit: { player: 'throw new Error("broken")', ui: asset('offline-ui.js'), animation: asset('offline.json') } },
    steps: [...COVERED_OFFLINE, ['expect', { animation: 'icon', reloads: 0 }]]
  },
  {
    name: 'the kit\'s animation is not JSON: the static icon',
    setup: { kit: { player: fakePlayerText(), ui: asset('offline-ui.js'), animation: '{"v":' } },
    steps: [...COVERED_OFFLINE, ['expect', { animation: 'icon', reloads: 0 }]]
  }
];

describe('connection watch: event sequences', () => {
  playRows(cases);

  test('the kit\'s texts run at global scope; an existing player is kept', async () => {
    const page = watchedPage({ kit: { player: 'window.playerRuns = (window.playerRuns || 0) + 1; ' + fakePlayerText(), ui: asset('offline-ui.js'), animation: asset('offline.json') } });
    const existing = { loadAnimation: () => { throw new Error('not this one'); } };
    page.window.lottie = existing;
    await play(page, COVERED_OFFLINE);
    assert.equal(page.window.playerRuns, undefined);
    assert.equal(page.window.lottie, existing);
    assert.equal(typeof page.window.__brenvaleOfflineUI.mount, 'function');
    page.close();
  });
});

describe('connection watch: probe URL', () => {
  const DEFAULT = 'https://api.brenvale.com/api/v1';
  const cases = [
    { name: 'no configuration', config: undefined, base: DEFAULT },
    { name: 'configuration null', config: null, base: DEFAULT },
    { name: 'no API base in it', config: { OTHER: 'x' }, base: DEFAULT },
    { name: 'empty API base', config: { VITE_API_BASE_URL: '' }, base: DEFAULT },
    { name: 'API base as given', config: { VITE_API_BASE_URL: 'https://api.example.test/api/v2' }, base: 'https://api.example.test/api/v2' },
    { name: 'one trailing slash', config: { VITE_API_BASE_URL: 'https://api.example.test/api/v2/' }, base: 'https://api.example.test/api/v2' },
    { name: 'several trailing slashes', config: { VITE_API_BASE_URL: 'https://api.example.test///' }, base: 'https://api.example.test' },
    { name: 'a URL object', config: { VITE_API_BASE_URL: new URL('https://api.example.test/v3/') }, base: 'https://api.example.test/v3' }
  ];
  for (const row of cases) {
    test(row.name, async () => {
      const page = watchedPage({ api: 'up', config: row.config });
      page.focus();
      await page.flush();
      const [probe] = page.fetches;
      assert.equal(probe.url, `${row.base}/health?ping=${page.clock.now}`);
      assert.equal(probe.init.cache, 'no-store');
      assert.equal(probe.init.mode, 'no-cors');
      assert.ok(probe.init.signal instanceof page.window.AbortSignal);
      page.close();
    });
  }

  test('a configuration the panel sets later is honoured, with a fresh time each probe', async () => {
    const page = watchedPage({ api: 'up' });
    page.focus();
    await page.advance(15000);
    page.window.__APP_CONFIG__ = { VITE_API_BASE_URL: 'https://later.example.test/api/' };
    await page.advance(15000);
    const start = page.clock.now - 30000;
    assert.deepEqual(page.fetches.map((f) => f.url), [
      `${DEFAULT}/health?ping=${start}`,
      `${DEFAULT}/health?ping=${start + 15000}`,
      `https://later.example.test/api/health?ping=${start + 30000}`
    ]);
    page.close();
  });
});

describe('connection watch: where it stands aside', () => {
  for (const url of ['brenvale://localhost/index.html', 'http://brenvale.localhost/index.html']) {
    test(`the start screen (${url}) sets the flag and does nothing else`, async () => {
      const page = watchedPage({ url });
      assert.equal(page.window.__brenvaleOfflineWatch, true);
      await play(page, ['offline', ['wait', 1500], 'focus', ['wait', 30000],
        ['expect', { screen: null, probes: 0, kitCalls: 0 }]]);
      page.close();
    });
  }

  test('a second run in one page adds nothing', async () => {
    const page = watchedPage({ api: 'up' });
    page.runAsset('desktop-offline.js');
    await play(page, [['wait', 15000], ['expect', { probes: 1 }], 'focus', ['expect', { probes: 2 }],
      ['wait', 15000], ['expect', { probes: 3 }], ['api', 'down'], 'offline', ['wait', 1500],
      ['expect', { screens: 1, kitCalls: 1 }]]);
    page.close();
  });

  test('a page whose flag is already set is left alone', async () => {
    const page = createPage({ route: () => 'fail' });
    page.window.__brenvaleOfflineWatch = 1;
    page.runAsset('desktop-offline.js');
    await page.advance(60000);
    page.focus();
    assert.equal(page.fetches.length, 0);
    page.close();
  });

  test('a frame installs nothing', () => {
    const page = createPage();
    const frame = page.document.createElement('iframe');
    page.document.body.appendChild(frame);
    const inner = frame.contentWindow;
    new inner.Function(asset('desktop-offline.js')).call(inner);
    assert.equal(inner.__brenvaleOfflineWatch, undefined);
    page.close();
  });
});

describe('connection watch: a page policy that refuses the probe', () => {
  const CONFIG = { VITE_API_BASE_URL: 'https://api.example.test/api/v1/' };
  const cases = [
    {
      name: 'a refused probe is no miss, and its URL is not probed again',
      setup: { api: 'refused' },
      steps: ['focus', ['expect', { probes: 1 }], ['wait', 5 * 60000],
        ['expect', { probes: 1, screen: null, reloads: 0, kitCalls: 0 }]]
    },
    {
      name: 'a refusal under a report-only policy changes nothing: the probe went out and was answered',
      setup: { api: 'report-only' },
      steps: [['wait', 60000], ['expect', { probes: 4, screen: null }]]
    },
    {
      name: 'a refusal of another URL does not stop the probes; two misses still bring the screen',
      steps: [['violation', 'https://api.brenvale.com/api/v1/other'], ['wait', 30000],
        ['expect', { probes: 2, screen: 'unreachable' }]]
    },
    {
      name: 'an API base the panel sets later is probed again, and its misses count',
      setup: { api: 'refused' },
      steps: ['focus', ['wait', 30000], ['expect', { probes: 1 }],
        ['config', CONFIG], ['api', 'down'], ['wait', 30000],
        ['expect', { probes: 3, screen: 'unreachable' }]]
    },
    {
      name: 'the screen from an "offline" event lifts on "online" although the probe is refused',
      setup: { api: 'refused' },
      steps: [...COVERED_OFFLINE, 'online', ['expect', { screen: null, probes: 1, hookCalls: 1, reloads: 0 }],
        ['wait', 60000], ['expect', { probes: 1, screen: null }]]
    },
    {
      name: 'with the screen up and the browser offline, a refused probe keeps the screen and counts down',
      setup: { api: 'refused' },
      steps: [...COVERED_OFFLINE, 'online', ['expect', { screen: null }], ['flag', false], 'offline',
        ['wait', 1500], ['expect', { screen: 'offline', countdown: '5' }], ['wait', 5000],
        ['expect', { screen: 'offline', countdown: '5', probes: 1 }]]
    }
  ];
  playRows(cases);

  test('the probe URL the refusal names may differ in case and default port', async () => {
    const page = watchedPage({ api: 'up', config: { VITE_API_BASE_URL: 'https://API.Example.test:443/api' } });
    page.route = (target) => {
      if (target.includes(HEALTH)) violation(page, `https://api.example.test/api/health?ping=${page.clock.now}`);
      return 'fail';
    };
    await play(page, ['focus', ['wait', 60000], ['expect', { probes: 1, screen: null }]]);
    page.close();
  });
});

describe('connection watch: when the screen cannot come up', () => {
  const MINUTE = 60000;
  const RELOAD_KEY = 'brenvale.desktop.offlineReload';
  // Each row: the kit's fate, when the last reload was (minutes before the start, or none), an
  // optional focused field [tag, type, text], and what a held "offline" event leads to.
  const cases = [
    { name: 'the first failure reloads the page once', last: null, reloads: 1 },
    { name: 'a reload 9 minutes ago: no reload', last: 9, reloads: 0 },
    { name: 'a reload 10 minutes ago: reload', last: 10, reloads: 1 },
    { name: 'a reload time in the future (clock put back) within the span: no reload', last: -5, reloads: 0 },
    { name: 'unsent text in a focused input: no reload', field: ['input', 'text', 'draft'], reloads: 0 },
    { name: 'unsent text in a focused textarea: no reload', field: ['textarea', null, 'a longer draft'], reloads: 0 },
    { name: 'unsent text in a focused editable element: no reload', field: ['div', null, 'edited'], reloads: 0 },
    { name: 'an empty focused input: reload', field: ['input', 'search', ''], reloads: 1 },
    { name: 'a focused checkbox: reload', field: ['input', 'checkbox', 'on'], reloads: 1 },
    { name: 'session storage unusable: no reload', storage: 'throws', reloads: 0 },
    { name: 'the shell ran a ui text that defines nothing and eval is refused: reload', kit: 'no-eval', reloads: 1 }
  ];
  for (const row of cases) {
    test(row.name, async () => {
      const page = watchedPage({ kit: row.kit === 'no-eval' ? { player: '', ui: '', animation: '{}' } : 'refused' });
      const window = page.window;
      if (row.kit === 'no-eval') window.Function = function () { throw new window.EvalError('refused by the page policy'); };
      Object.defineProperty(window.HTMLElement.prototype, 'isContentEditable', {
        configurable: true, get() { return this.contentEditable === 'true'; }
      });
      if (row.last !== null && row.last !== undefined) {
        window.sessionStorage.setItem(RELOAD_KEY, String(page.clock.now - row.last * MINUTE));
      }
      if (row.storage === 'throws') {
        Object.defineProperty(window, 'sessionStorage', { configurable: true, get() { throw new window.DOMException('denied', 'SecurityError'); } });
      }
      const steps = row.field ? [['type', row.field]] : [];
      await play(page, [...steps, 'offline', ['wait', 1500], ['expect', { screen: null, kitCalls: 1, reloads: row.reloads }]]);
      if (row.reloads) {
        assert.equal(window.sessionStorage.getItem(RELOAD_KEY), String(page.clock.now));
      } else {
        // Quiet: no probes, no screen, no reload, whatever the API and the focus do.
        await play(page, ['online', 'focus', ['wait', 30 * MINUTE], ['expect', { probes: 0, screen: null, reloads: 0, kitCalls: 1 }]]);
      }
      page.close();
    });
  }

  test('quiet until the next "offline" event, which tries the screen again without another reload', async () => {
    const page = watchedPage({ kit: 'refused' });
    page.window.sessionStorage.setItem(RELOAD_KEY, String(page.clock.now - MINUTE));
    await play(page, [['wait', 30000], ['expect', { probes: 2, kitCalls: 1, reloads: 0 }],
      ['wait', 5 * MINUTE], ['expect', { probes: 2 }],
      'offline', ['wait', 1500], ['expect', { kitCalls: 2, reloads: 0, screen: null }],
      ['flag', true], ['wait', 5 * MINUTE], ['expect', { probes: 2, kitCalls: 2, reloads: 0 }]]);
    page.close();
  });

  test('after a quiet spell, an "offline" event past the span may reload again', async () => {
    const page = watchedPage({ kit: 'refused' });
    await play(page, ['offline', ['wait', 1500], ['expect', { reloads: 1 }]]);
    // The same page object stands for the reloaded one: its stored time is kept.
    await play(page, ['online', ['wait', 9 * MINUTE], 'offline', ['wait', 1500], ['expect', { reloads: 1, kitCalls: 2 }],
      'online', ['wait', MINUTE], 'offline', ['wait', 1500], ['expect', { reloads: 2, kitCalls: 3 }]]);
    page.close();
  });

  test('the shell has run the kit in the page: the screen comes up under a policy without eval', async () => {
    const page = watchedPage({ kit: 'refused' });
    const window = page.window;
    page.ipc.desktop_offline_kit = () => {
      // What the shell does before it answers: the texts run in the page, not through eval.
      page.run(fakePlayerText());
      page.runAsset('offline-ui.js');
      return goodKit();
    };
    window.Function = function () { throw new window.EvalError('refused by the page policy'); };
    await play(page, [...COVERED_OFFLINE, ['expect', { animation: 'player', reloads: 0, kitCalls: 1 }]]);
    assert.equal(window.lottie.calls.length, 1);
    page.close();
  });
});

describe('connection watch: a draft through an outage', () => {
  const MINUTE = 60000;
  const DRAFT = ['textarea', null, 'see you at noon, Ada'];
  // Covered by two missed heartbeats, the API away for a minute, then back at the next retry.
  const OUTAGE = [...COVERED_BY_MISSES, ['wait', MINUTE], ['api', 'up'], ['wait', 6000]];

  const rows = [
    { name: 'no hook, nothing typed: the page reloads as the screen lifts', setup: { hook: 'none' },
      steps: [...OUTAGE, ['expect', { screen: null, reloads: 1 }]] },
    { name: 'no hook, a draft: the screen lifts over the same page, no reload while the draft is there',
      setup: { hook: 'none' },
      steps: [['type', DRAFT], ...OUTAGE, ['expect', { screen: null, reloads: 0 }],
        ['wait', 5 * MINUTE], ['expect', { screen: null, reloads: 0 }]] },
    { name: 'no hook, a draft then sent: the next probe that finds the API up reloads once',
      setup: { hook: 'none' },
      steps: [['type', DRAFT], ...OUTAGE, ['expect', { reloads: 0 }], 'send', ['wait', 15000],
        ['expect', { reloads: 1 }], ['wait', 60000], ['expect', { reloads: 1 }]] },
    { name: 'no hook, a draft sent while the API is away again: no reload until it answers',
      setup: { hook: 'none' },
      steps: [['type', DRAFT], ...OUTAGE, 'send', ['api', 'down'], ['wait', 15000], ['expect', { reloads: 0, screen: null }],
        ['api', 'up'], ['wait', 15000], ['expect', { reloads: 1 }]] },
    { name: 'a hook that throws, a draft: no reload', setup: { hook: 'throws' },
      steps: [['type', DRAFT], ...OUTAGE, ['expect', { screen: null, hookCalls: 1, reloads: 0 }]] },
    { name: 'the hook, a draft: the hook as ever, no reload', setup: { hook: 'ok' },
      steps: [['type', DRAFT], ...OUTAGE, ['expect', { screen: null, hookCalls: 1, reloads: 0 }],
        'send', ['wait', 30000], ['expect', { reloads: 0 }]] }
  ];
  playRows(rows);

  test('the draft keeps its field, which has the focus back, and the reader is told', async () => {
    const page = watchedPage({ hook: 'none' });
    await page.flush();
    await play(page, [['type', DRAFT], ...COVERED_BY_MISSES]);
    assert.equal(page.document.activeElement, page.$('.bvo-btn'));
    await play(page, [['wait', MINUTE], ['api', 'up'], ['wait', 6000], ['expect', { screen: null, reloads: 0 }]]);
    const field = page.$('textarea');
    assert.equal(field.value, 'see you at noon, Ada');
    assert.equal(page.document.activeElement, field);
    assert.equal(page.$('.bvo-farewell').textContent, 'Brenvale is back online');
    page.close();
  });

  test('where the refresh-all rule is missing, no reload of the watch\'s own', async () => {
    const page = createPage({ url: PANEL, route: (target) => (target.includes(HEALTH) && page.down ? 'fail' : 'answer') });
    page.down = true;
    page.ipc.desktop_offline_kit = () => goodKit();
    page.runAsset('desktop-offline.js');
    await page.advance(30000);
    assert.ok(page.$('#bvo-root'));
    page.down = false;
    await page.advance(6000);
    assert.equal(page.$('#bvo-root'), null);
    assert.equal(page.reloads, 0);
    page.close();
  });
});
