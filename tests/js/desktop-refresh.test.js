'use strict';
// "Refresh all" (shell/desktop-refresh.js): the keys, the full refresh, and the floating button
// (dragging, the 5 px threshold, clamping to the window, the stored spot).
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { createPage, deferred, strictStylePolicy, flush } = require('./helpers/page');

const POS_KEY = 'brenvale.desktop.refreshPos';
const PANEL = 'https://app.brenvale.com/mail/inbox';

function panelPage(options = {}) {
  const page = createPage({ url: PANEL, ...options });
  if (options.stored !== undefined) page.window.localStorage.setItem(POS_KEY, options.stored);
  if (options.before) options.before(page);
  page.runAsset('desktop-refresh.js');
  return page;
}

function refreshFetches(page) {
  return page.fetches.map((f) => f.url);
}

function button(page) {
  return page.$('#brenvale-refresh-btn');
}

function spot(page) {
  const b = button(page);
  return [b.style.left, b.style.top];
}

function pointer(page, type, x, y, buttonIndex = 0) {
  const event = new page.window.MouseEvent(type, { clientX: x, clientY: y, button: buttonIndex, bubbles: true, cancelable: true });
  button(page).dispatchEvent(event);
}

function key(page, init, target = page.document.body) {
  const event = new page.window.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe('refresh keys', () => {
  const cases = [
    { name: 'F5', init: { key: 'F5' }, refresh: true },
    { name: 'Shift+F5', init: { key: 'F5', shiftKey: true }, refresh: true },
    { name: 'Alt+F5', init: { key: 'F5', altKey: true }, refresh: true },
    { name: 'Ctrl+R', init: { key: 'r', ctrlKey: true }, refresh: true },
    { name: 'Ctrl+Shift+R', init: { key: 'R', ctrlKey: true, shiftKey: true }, refresh: true },
    { name: 'Meta+R', init: { key: 'r', metaKey: true }, refresh: true },
    { name: 'Meta+Shift+R', init: { key: 'R', metaKey: true, shiftKey: true }, refresh: true },
    { name: 'Ctrl+Alt+R', init: { key: 'r', ctrlKey: true, altKey: true }, refresh: true },
    { name: 'R alone', init: { key: 'r' }, refresh: false },
    { name: 'Shift+R', init: { key: 'R', shiftKey: true }, refresh: false },
    { name: 'Alt+R', init: { key: 'r', altKey: true }, refresh: false },
    { name: 'Ctrl+T', init: { key: 't', ctrlKey: true }, refresh: false },
    { name: 'F4', init: { key: 'F4' }, refresh: false },
    { name: 'no key name', init: { ctrlKey: true }, refresh: false }
  ];
  for (const row of cases) {
    test(`${row.name} ${row.refresh ? 'runs the full refresh' : 'passes through'}`, async () => {
      const page = panelPage();
      const seen = [];
      page.document.addEventListener('keydown', () => seen.push('document'), true);
      page.document.body.addEventListener('keydown', () => seen.push('body'));
      const event = key(page, row.init);
      await page.flush();
      assert.equal(event.defaultPrevented, row.refresh);
      assert.deepEqual(seen, row.refresh ? [] : ['document', 'body']);
      assert.equal(page.reloads, row.refresh ? 1 : 0);
      assert.equal(!!page.$('#brenvale-refresh-overlay'), row.refresh);
      page.close();
    });
  }

  for (const url of ['brenvale://localhost/index.html', 'http://brenvale.localhost/index.html']) {
    test(`the keys work on the start screen too (${url}): overlay with its turning ring, re-fetches, reload`, async () => {
      const page = createPage({ url });
      page.runAsset('desktop-refresh.js');
      key(page, { key: 'F5' });
      await page.flush();
      // The asset origin as the engine reports it ("null" here for the custom scheme).
      assert.deepEqual(refreshFetches(page),
        ['/', '/index.html', '/runtime-config.js'].map((p) => page.window.location.origin + p));
      if (url.startsWith('http:')) {
        assert.deepEqual(refreshFetches(page), ['http://brenvale.localhost/', 'http://brenvale.localhost/index.html', 'http://brenvale.localhost/runtime-config.js']);
      }
      assert.equal(page.reloads, 1);
      assert.ok(page.$('#brenvale-refresh-overlay'));
      assert.equal(page.document.styleSheets.length, 1);
      assert.equal(page.document.styleSheets[0].cssRules[0].name, 'brenvale-spin');
      assert.equal(button(page), null);
      page.close();
    });
  }
});

describe('full refresh', () => {
  test('re-fetches the entry page and configuration past the cache, empties Cache Storage, then reloads', async () => {
    const answers = { '/': deferred(), '/index.html': deferred(), '/runtime-config.js': deferred() };
    const deleted = [];
    const page = panelPage({
      route: (url) => answers[new URL(url).pathname].promise,
      before(p) {
        p.window.caches = { keys: async () => ['v1', 'v2'], delete: async (name) => { deleted.push(name); return true; } };
        p.window.__brenvalePanelResetApis = () => { p.hookCalls = (p.hookCalls || 0) + 1; };
      }
    });
    page.window.__brenvaleDesktopRefresh();
    assert.deepEqual(page.fetches.map((f) => [f.url, f.init.cache, f.init.credentials]), [
      ['https://app.brenvale.com/', 'reload', 'same-origin'],
      ['https://app.brenvale.com/index.html', 'reload', 'same-origin'],
      ['https://app.brenvale.com/runtime-config.js', 'reload', 'same-origin']
    ]);
    assert.equal(page.hookCalls, 1);
    const overlay = page.$('#brenvale-refresh-overlay');
    assert.equal(overlay.parentNode, page.document.body);
    assert.equal(overlay.textContent, 'Refreshing Brenvale\u2026');
    assert.deepEqual([overlay.style.position, overlay.style.inset, overlay.style.zIndex, overlay.style.display],
      ['fixed', '0', '2147483647', 'flex']);
    assert.equal(overlay.firstElementChild.style.animation, 'brenvale-spin .8s linear infinite');

    answers['/'].resolve('answer');
    answers['/index.html'].resolve('fail');
    await page.flush();
    assert.deepEqual(deleted, ['v1', 'v2']);
    assert.equal(page.reloads, 0, 'waits for the slowest request');
    page.window.__brenvaleDesktopRefresh();
    assert.equal(page.fetches.length, 3, 'a second request during a refresh does nothing');
    answers['/runtime-config.js'].resolve('fail');
    await page.flush();
    assert.equal(page.reloads, 1);
    assert.equal(page.$$('#brenvale-refresh-overlay').length, 1);
    page.close();
  });

  test('a failing Cache Storage and a throwing hook do not stop the reload', async () => {
    const page = panelPage({
      before(p) {
        p.window.caches = { keys: () => Promise.reject(new Error('denied')), delete: () => true };
        p.window.__brenvalePanelResetApis = () => { throw new Error('panel broke'); };
      }
    });
    assert.doesNotThrow(() => page.window.__brenvaleDesktopRefresh());
    await page.flush();
    assert.equal(page.reloads, 1);
    page.close();
  });

  const offlineCases = [
    { name: 'with the hook: only the hook runs, every time', hook: 'counts', hookCalls: 2 },
    { name: 'without the hook: nothing happens', hook: 'none', hookCalls: 0 },
    { name: 'a throwing hook: nothing escapes', hook: 'throws', hookCalls: 2 }
  ];
  for (const row of offlineCases) {
    test(`offline refresh ${row.name}`, async () => {
      let calls = 0;
      const page = panelPage({
        online: false,
        before(p) {
          if (row.hook !== 'none') {
            p.window.__brenvalePanelResetApis = () => {
              calls += 1;
              if (row.hook === 'throws') throw new Error('panel broke');
            };
          }
        }
      });
      assert.doesNotThrow(() => page.window.__brenvaleDesktopRefresh());
      key(page, { key: 'F5' });
      await page.flush();
      assert.equal(calls, row.hookCalls);
      assert.equal(page.fetches.length, 0);
      assert.equal(page.reloads, 0);
      assert.equal(page.$('#brenvale-refresh-overlay'), null);
      page.close();
    });
  }
});

describe('installing', () => {
  const cases = [
    { name: 'panel page', url: PANEL, button: true },
    { name: 'start screen, scheme form', url: 'brenvale://localhost/index.html', button: false },
    { name: 'start screen, localhost host form', url: 'http://brenvale.localhost/index.html', button: false },
    { name: 'other localhost page', url: 'http://127.0.0.1:5173/', button: true }
  ];
  for (const row of cases) {
    test(`${row.name}: global and keys${row.button ? ' and button' : ', no button'}`, () => {
      const page = createPage({ url: row.url });
      page.runAsset('desktop-refresh.js');
      assert.equal(typeof page.window.__brenvaleDesktopRefresh, 'function');
      assert.equal(!!button(page), row.button);
      assert.ok(key(page, { key: 'F5' }).defaultPrevented);
      page.close();
    });
  }

  test('waits for the body when injected before it exists', () => {
    const page = createPage({ html: '<!DOCTYPE html><html><head></head></html>' });
    page.document.body.remove();
    page.runAsset('desktop-refresh.js');
    assert.equal(button(page), null);
    page.document.documentElement.appendChild(page.document.createElement('body'));
    page.document.dispatchEvent(new page.window.Event('DOMContentLoaded'));
    assert.equal(button(page).parentNode, page.document.body);
    page.close();
  });

  test('under a page policy without inline styles: constructed style sheets and CSSOM styles only', async () => {
    const cases = [
      { url: PANEL, sheets: [['@keyframes brenvale-spin', '#brenvale-refresh-btn', '#brenvale-refresh-btn:hover', '#brenvale-refresh-btn.busy svg', '@media print']] },
      { url: 'brenvale://localhost/index.html', sheets: [['@keyframes brenvale-spin']] }
    ];
    for (const row of cases) {
      const page = createPage({ url: row.url });
      const policy = strictStylePolicy(page);
      page.runAsset('desktop-refresh.js');
      page.window.__brenvaleDesktopRefresh();
      const overlay = page.$('#brenvale-refresh-overlay');
      assert.equal(overlay.style.position, 'fixed', row.url);
      assert.equal(overlay.firstElementChild.style.borderRadius, '50%', row.url);
      assert.deepEqual(policy.sheets(), row.sheets, row.url);
      await flush();
      assert.deepEqual(policy.refused, [], row.url);
      page.close();
    }
  });

  test('a second run installs nothing more', async () => {
    const page = panelPage();
    const refresh = page.window.__brenvaleDesktopRefresh;
    page.runAsset('desktop-refresh.js');
    assert.equal(page.window.__brenvaleDesktopRefresh, refresh);
    assert.equal(page.$$('#brenvale-refresh-btn').length, 1);
    assert.equal(page.$$('style').length, 1);
    page.close();
  });

  test('a frame installs nothing', () => {
    const page = createPage();
    const frame = page.document.createElement('iframe');
    page.document.body.appendChild(frame);
    const inner = frame.contentWindow;
    new inner.Function(require('./helpers/page').asset('desktop-refresh.js')).call(inner);
    assert.equal(inner.__brenvaleDesktopRefresh, undefined);
    assert.equal(inner.document.querySelector('#brenvale-refresh-btn'), null);
    page.close();
  });

  test('the button', () => {
    const page = panelPage();
    const b = button(page);
    assert.deepEqual([b.type, b.title, b.getAttribute('aria-label')], ['button', 'Refresh all (F5)', 'Refresh all']);
    const svg = b.firstElementChild;
    assert.deepEqual(['width', 'height', 'viewBox', 'fill', 'stroke', 'stroke-width'].map((a) => svg.getAttribute(a)),
      ['20', '20', '0 0 24 24', 'none', 'currentColor', '2.2']);
    assert.equal(svg.querySelectorAll('path').length, 4);
    const rules = [...page.$('style').sheet.cssRules].map((r) => r.selectorText || r.name || r.media.mediaText);
    assert.deepEqual(rules, ['brenvale-spin', '#brenvale-refresh-btn', '#brenvale-refresh-btn:hover', '#brenvale-refresh-btn.busy svg', 'print']);
    page.close();
  });
});

describe('button spot', () => {
  // Window size and stored value → the spot the button takes.
  const cases = [
    { name: 'default: 16 from the left, 16 above the bottom', size: [1366, 860], stored: undefined, spot: [16, 800] },
    { name: 'stored spot', size: [1366, 860], stored: '{"x":300,"y":200}', spot: [300, 200] },
    { name: 'stored spot clamped to the window', size: [1024, 640], stored: '{"x":5000,"y":-40}', spot: [972, 8] },
    { name: 'not JSON', size: [1366, 860], stored: '{x:1', spot: [16, 800] },
    { name: 'x not a number', size: [1366, 860], stored: '{"x":"300","y":200}', spot: [16, 800] },
    { name: 'null', size: [1366, 860], stored: 'null', spot: [16, 800] },
    { name: 'a number', size: [1366, 860], stored: '42', spot: [16, 800] },
    { name: 'low window: default clamped to the top margin', size: [800, 50], stored: undefined, spot: [16, -2] },
    { name: 'narrow window: width - 52, below the margin', size: [50, 860], stored: undefined, spot: [-2, 800] },
    { name: 'tiny window', size: [30, 20], stored: '{"x":100,"y":100}', spot: [-22, -32] }
  ];
  for (const row of cases) {
    test(row.name, () => {
      const page = panelPage({ width: row.size[0], height: row.size[1], stored: row.stored });
      assert.deepEqual(spot(page), row.spot.map((n) => `${n}px`));
      page.close();
    });
  }

  test('a press with another button than the primary one neither refreshes nor drags', () => {
    for (const buttonIndex of [1, 2]) {
      const page = panelPage();
      let refreshes = 0;
      page.window.__brenvaleDesktopRefresh = () => { refreshes += 1; };
      pointer(page, 'pointerdown', 30, 810, buttonIndex);
      pointer(page, 'pointermove', 130, 710, buttonIndex);
      pointer(page, 'pointerup', 130, 710, buttonIndex);
      assert.equal(refreshes, 0);
      assert.deepEqual(spot(page), ['16px', '800px']);
      page.close();
    }
  });

  test('storage that throws: the default spot; a drag still moves the button', () => {
    const page = createPage();
    Object.defineProperty(page.window, 'localStorage', { get() { throw new page.window.DOMException('denied', 'SecurityError'); } });
    page.runAsset('desktop-refresh.js');
    assert.deepEqual(spot(page), ['16px', '800px']);
    pointer(page, 'pointerdown', 30, 810);
    pointer(page, 'pointermove', 130, 710);
    assert.doesNotThrow(() => pointer(page, 'pointerup', 130, 710));
    assert.deepEqual(spot(page), ['116px', '700px']);
    assert.equal(page.reloads, 0);
    page.close();
  });

  // A start at login loads the page in a hidden window, laid out at 0 x 0; the window gets
  // its real size only when it is shown.
  for (const { name, stored, expected } of [
    { name: 'the default spot', stored: undefined, expected: ['16px', '800px'] },
    { name: 'the stored spot', stored: '{"x":500,"y":300}', expected: ['500px', '300px'] },
  ]) {
    test(`a page laid out hidden at 0 x 0 gets ${name} once it has a viewport`, () => {
      const page = panelPage({
        stored,
        before(p) {
          p.window.innerWidth = 0;
          p.window.innerHeight = 0;
        },
      });
      const resize = (w, h) => {
        page.window.innerWidth = w;
        page.window.innerHeight = h;
        page.window.dispatchEvent(new page.window.Event('resize'));
      };
      resize(0, 0);
      resize(1366, 860);
      assert.deepEqual(spot(page), expected);
      // From then on a resize clamps as usual.
      resize(1024, 640);
      resize(1366, 860);
      assert.deepEqual(spot(page), stored ? ['500px', '300px'] : ['16px', '588px']);
      page.close();
    });
  }

  test('resizing clamps the spot without storing it; growing does not move it back', () => {
    const page = panelPage({ stored: '{"x":1200,"y":700}' });
    const resize = (w, h) => {
      page.window.innerWidth = w;
      page.window.innerHeight = h;
      page.window.dispatchEvent(new page.window.Event('resize'));
    };
    resize(1024, 640);
    assert.deepEqual(spot(page), ['972px', '588px']);
    resize(1366, 860);
    assert.deepEqual(spot(page), ['972px', '588px']);
    assert.equal(page.window.localStorage.getItem(POS_KEY), '{"x":1200,"y":700}');
    page.close();
  });
});

describe('pressing and dragging the button', () => {
  // Pointer offsets from where it went down, in order → whether it is a click, and the spot.
  // The button starts at (16, 800) in a 1366 x 860 window.
  const cases = [
    { name: 'no move: click', moves: [], click: true },
    { name: '4 px: click', moves: [[4, 0]], click: true },
    { name: '3 + 1 px: click', moves: [[3, -1]], click: true },
    { name: 'wandering below 5 px: click', moves: [[2, 2], [-4, 0], [0, -4]], click: true },
    { name: '5 px: drag', moves: [[5, 0]], click: false, spot: [21, 800], stored: '{"x":21,"y":800}' },
    { name: '3 + 2 px: drag', moves: [[3, -2]], click: false, spot: [19, 798], stored: '{"x":19,"y":798}' },
    { name: 'back to the start after a drag: no click', moves: [[0, -30], [0, 0]], click: false, spot: [16, 800], stored: '{"x":16,"y":800}' },
    { name: 'dragged far: clamped', moves: [[-100, 300]], click: false, spot: [8, 808], stored: '{"x":8,"y":808}' }
  ];
  for (const row of cases) {
    test(row.name, async () => {
      const page = panelPage();
      let refreshes = 0;
      page.window.__brenvaleDesktopRefresh = () => { refreshes += 1; };
      pointer(page, 'pointerdown', 40, 820);
      for (const [dx, dy] of row.moves) pointer(page, 'pointermove', 40 + dx, 820 + dy);
      const last = row.moves[row.moves.length - 1] || [0, 0];
      pointer(page, 'pointerup', 40 + last[0], 820 + last[1]);
      assert.equal(refreshes, row.click ? 1 : 0);
      if (row.click) {
        assert.deepEqual(spot(page), ['16px', '800px']);
        assert.equal(page.window.localStorage.getItem(POS_KEY), null);
        assert.ok(button(page).classList.contains('busy'));
        await page.advance(1499);
        assert.ok(button(page).classList.contains('busy'));
        await page.advance(1);
        assert.ok(!button(page).classList.contains('busy'));
      } else {
        assert.deepEqual(spot(page), row.spot.map((n) => `${n}px`));
        assert.equal(page.window.localStorage.getItem(POS_KEY), row.stored);
        assert.ok(!button(page).classList.contains('busy'));
      }
      page.close();
    });
  }

  test('moves and releases without a press are ignored; keyboard activation does nothing', async () => {
    const page = panelPage();
    pointer(page, 'pointermove', 300, 300);
    pointer(page, 'pointerup', 300, 300);
    button(page).focus();
    key(page, { key: 'Enter' }, button(page));
    key(page, { key: ' ' }, button(page));
    button(page).click();
    await page.flush();
    assert.deepEqual(spot(page), ['16px', '800px']);
    assert.equal(page.fetches.length, 0);
    assert.equal(page.reloads, 0);
    page.close();
  });

  test('a click runs the full refresh', async () => {
    const page = panelPage();
    pointer(page, 'pointerdown', 30, 810);
    pointer(page, 'pointerup', 30, 810);
    await page.flush();
    assert.equal(page.fetches.length, 3);
    assert.equal(page.reloads, 1);
    page.close();
  });

  test('a stored spot is shared by the next page of the origin', () => {
    const first = panelPage();
    pointer(first, 'pointerdown', 30, 810);
    pointer(first, 'pointermove', 330, 410);
    pointer(first, 'pointerup', 330, 410);
    const stored = first.window.localStorage.getItem(POS_KEY);
    first.close();
    const second = panelPage({ url: 'https://app.brenvale.com/chat', stored });
    assert.deepEqual(spot(second), ['316px', '400px']);
    second.close();
  });
});
