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
      { url: PANEL, sheets: [['@keyframes brenvale-spin', '#brenvale-refresh-btn', '#brenvale-refresh-btn:hover', '#brenvale-refresh-btn.busy svg', '@media print',
        '#brenvale-refresh-btn:focus-visible', '@media (prefers-reduced-motion:reduce)']] },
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
    assert.deepEqual(rules, ['brenvale-spin', '#brenvale-refresh-btn', '#brenvale-refresh-btn:hover', '#brenvale-refresh-btn.busy svg', 'print',
      '#brenvale-refresh-btn:focus-visible', '(prefers-reduced-motion:reduce)']);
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

  test('moves and releases without a press are ignored', async () => {
    const page = panelPage();
    pointer(page, 'pointermove', 300, 300);
    pointer(page, 'pointerup', 300, 300);
    await page.flush();
    assert.deepEqual(spot(page), ['16px', '800px']);
    assert.equal(page.fetches.length, 0);
    assert.equal(page.reloads, 0);
    page.close();
  });

  // The engine sends a click after a pointer's release, and a click alone for Enter, Space and
  // assistive technology's press: each gesture refreshes once, and a drag never.
  const gestures = [
    { name: 'a click without a pointer (Enter, Space, the press action)', events: [['click']], refresh: true },
    { name: 'a pointer press and its click', events: [['pointerdown', 30, 810], ['pointerup', 30, 810], ['click', 30, 810]], refresh: true },
    { name: 'a drag and the click after it', events: [['pointerdown', 30, 810], ['pointermove', 60, 810], ['pointerup', 60, 810], ['click', 60, 810]], refresh: false }
  ];
  for (const row of gestures) {
    test(`gesture: ${row.name}`, async () => {
      const page = panelPage();
      for (const [type, x, y] of row.events) {
        if (type === 'click') button(page).click();
        else pointer(page, type, x, y);
      }
      await page.flush();
      assert.equal(page.reloads, row.refresh ? 1 : 0);
      assert.equal(button(page).classList.contains('busy'), row.refresh);
      page.close();
    });
  }

  test('a keyboard press after a drag still refreshes', async () => {
    const page = panelPage();
    pointer(page, 'pointerdown', 30, 810);
    pointer(page, 'pointermove', 60, 810);
    pointer(page, 'pointerup', 60, 810);
    await page.advance(10);
    button(page).click();
    await page.flush();
    assert.equal(page.reloads, 1);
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

// A panel page with a reply field, a field the page filled in and a rich editor.
function pageWithReply(options = {}) {
  const page = panelPage({ html: '<!DOCTYPE html><html><head></head><body><textarea id="reply"></textarea>' +
    '<input id="search" value="filled by the page"><div id="rich" contenteditable="true"></div></body></html>', ...options });
  return page;
}

function type(page, selector, text) {
  return page.type(page.$(selector), text);
}

describe('unsent text', () => {
  // Each row: what happens to the page, then whether it holds text a person typed and has not sent.
  const cases = [
    { name: 'nothing typed', act: () => {}, unsent: false },
    { name: 'a field the page filled in itself', act: (page) => { page.$('#search').value = 'still the page'; }, unsent: false },
    { name: 'a reply typed', act: (page) => type(page, '#reply', 'see you at noon'), unsent: true },
    { name: 'a reply typed, the focus elsewhere', act: (page) => { type(page, '#reply', 'see you'); page.$('#search').focus(); }, unsent: true },
    { name: 'a reply sent (the composer cleared)', act: (page) => { type(page, '#reply', 'see you'); page.$('#reply').value = ''; }, unsent: false },
    { name: 'a reply sent (the composer taken away)', act: (page) => { type(page, '#reply', 'see you').remove(); }, unsent: false },
    { name: 'only blanks typed', act: (page) => type(page, '#reply', '  \n '), unsent: false },
    { name: 'a rich editor with text', act: (page) => type(page, '#rich', 'hello'), unsent: true },
    { name: 'a rich editor left with a zero-width space', act: (page) => type(page, '#rich', '\u200b'), unsent: false },
    { name: 'a field made read-only after typing', act: (page) => { type(page, '#reply', 'x').readOnly = true; }, unsent: false },
    { name: 'script-made input events do not count', act: (page) => {
      page.$('#reply').value = 'from a script';
      page.$('#reply').dispatchEvent(new page.window.Event('input', { bubbles: true }));
    }, unsent: false }
  ];
  for (const row of cases) {
    test(row.name, () => {
      const page = pageWithReply();
      row.act(page);
      assert.equal(page.window.__brenvaleDesktopRefresh.hasUnsentText(), row.unsent);
      page.close();
    });
  }
});

describe('a refresh over unsent text', () => {
  function question(page) {
    const box = page.$('#brenvale-refresh-confirm');
    return box && { role: box.getAttribute('role'), modal: box.getAttribute('aria-modal'), text: box.textContent };
  }

  test('without the reset hook it asks; Escape keeps the text and the focus in the field', async () => {
    const page = pageWithReply();
    const reply = type(page, '#reply', 'see you at noon');
    reply.focus();
    key(page, { key: 'F5' }, reply);
    await page.flush();
    assert.deepEqual(question(page), { role: 'alertdialog', modal: 'true',
      text: 'Refresh and lose what you typed?Refreshing reloads Brenvale. Text you have typed and not sent will be lost.Keep editingRefresh anyway' });
    assert.equal(page.document.activeElement.textContent, 'Keep editing');
    // Tab goes between the two answers only; a second F5 while asking does nothing.
    key(page, { key: 'Tab' }, page.document.activeElement);
    assert.equal(page.document.activeElement.textContent, 'Refresh anyway');
    key(page, { key: 'Unidentified', keyCode: 9, shiftKey: true }, page.document.activeElement);
    assert.equal(page.document.activeElement.textContent, 'Keep editing');
    key(page, { key: 'F5' }, page.document.activeElement);
    assert.equal(page.$$('#brenvale-refresh-confirm').length, 1);
    key(page, { key: 'Escape' }, page.document.activeElement);
    await page.flush();
    assert.equal(question(page), null);
    assert.equal(page.document.activeElement, reply);
    assert.equal(reply.value, 'see you at noon');
    assert.equal(page.fetches.length, 0);
    assert.equal(page.reloads, 0);
    page.close();
  });

  const answers = [
    { name: 'Keep editing', reloads: 0 },
    { name: 'Refresh anyway', reloads: 1 }
  ];
  for (const row of answers) {
    test(`answered "${row.name}"`, async () => {
      const page = pageWithReply();
      type(page, '#reply', 'see you');
      page.window.__brenvaleDesktopRefresh();
      const choice = page.$$('#brenvale-refresh-confirm button').find((b) => b.textContent === row.name);
      choice.click();
      await page.flush();
      assert.equal(page.reloads, row.reloads);
      assert.equal(question(page), null);
      assert.equal(page.$('#brenvale-refresh-overlay') !== null, row.reloads === 1);
      page.close();
    });
  }

  test('with the reset hook, or with nothing typed, it refreshes at once as before', async () => {
    const withHook = pageWithReply({ before: (page) => { page.window.__brenvalePanelResetApis = () => {}; } });
    type(withHook, '#reply', 'see you');
    withHook.window.__brenvaleDesktopRefresh();
    const untouched = pageWithReply();
    untouched.window.__brenvaleDesktopRefresh();
    for (const page of [withHook, untouched]) {
      await page.flush();
      assert.equal(question(page), null);
      assert.equal(page.reloads, 1);
      page.close();
    }
  });
});

describe('the overlay and the desktop\'s settings', () => {
  const cases = [
    { name: 'default', media: [], ring: 'brenvale-spin .8s linear infinite', background: 'rgba(244, 247, 251, 0.86)' },
    { name: 'reduced motion: the ring keeps still', media: ['prefers-reduced-motion: reduce'], ring: 'none', background: 'rgba(244, 247, 251, 0.86)' },
    { name: 'dark desktop: a dark overlay', media: ['prefers-color-scheme: dark'], ring: 'brenvale-spin .8s linear infinite', background: 'rgba(11, 18, 32, 0.88)' }
  ];
  for (const row of cases) {
    test(row.name, () => {
      const page = panelPage({ media: row.media });
      page.window.__brenvaleDesktopRefresh();
      const overlay = page.$('#brenvale-refresh-overlay');
      assert.equal(overlay.getAttribute('role'), 'status');
      assert.equal(overlay.style.background, row.background);
      assert.equal(overlay.firstElementChild.style.animation, row.ring);
      page.close();
    });
  }
});
