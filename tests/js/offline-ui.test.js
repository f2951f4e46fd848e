'use strict';
// The offline screen component (shell/offline-ui.js): what the screen says in each mode and
// state, the retry button, the animation box, and mounting and removing screens.
const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const { asset, createPage, offlineScreen, fakePlayerText, strictStylePolicy, flush } = require('./helpers/page');

const OFFLINE_TEXT = "Brenvale can't reach the internet right now. Check your connection \u2014 we'll reconnect automatically the moment you're back online.";
const UNREACHABLE_TEXT = "Your network is connected, but Brenvale isn't responding. The internet may be down, or a firewall or VPN may be blocking it. We'll keep trying.";

function withComponent({ player = false } = {}) {
  const page = createPage();
  if (player) page.run(fakePlayerText());
  page.runAsset('offline-ui.js');
  return page;
}

function mount(page, options) {
  return page.window.__brenvaleOfflineUI.mount(options);
}

describe('offline screen texts', () => {
  const modes = [
    { mode: 'offline', title: "You're offline", text: OFFLINE_TEXT, status: 'Waiting for a connection' },
    { mode: 'unreachable', title: "Can't reach Brenvale", text: UNREACHABLE_TEXT, status: 'Trying to reconnect' },
    { mode: 'online', title: "You're offline", text: OFFLINE_TEXT, status: 'Waiting for a connection' },
    { mode: 'constructor', title: "You're offline", text: OFFLINE_TEXT, status: 'Waiting for a connection' },
    { mode: undefined, title: "You're offline", text: OFFLINE_TEXT, status: 'Waiting for a connection' }
  ];
  for (const row of modes) {
    test(`mode ${String(row.mode)}`, () => {
      const page = withComponent();
      const screen = mount(page, {});
      screen.setMode(row.mode);
      const shown = offlineScreen(page);
      assert.equal(shown.title, row.title);
      assert.equal(shown.text, row.text);
      assert.equal(shown.status, row.status + '\u2026');
      page.close();
    });
  }

  // Each row: controller calls in order, then the status and button it leaves.
  const states = [
    { name: 'fresh mount', calls: [], status: 'Waiting for a connection\u2026', checking: false },
    { name: 'countdown 5', calls: [['setCountdown', 5]], status: 'Waiting for a connection \u00b7 retrying in 5s', checking: false },
    { name: 'countdown 0 still shows', calls: [['setCountdown', 0]], status: 'Waiting for a connection \u00b7 retrying in 0s', checking: false },
    { name: 'countdown printed unchanged', calls: [['setCountdown', '2.5']], status: 'Waiting for a connection \u00b7 retrying in 2.5s', checking: false },
    { name: 'countdown null', calls: [['setCountdown', 3], ['setCountdown', null]], status: 'Waiting for a connection\u2026', checking: false },
    { name: 'countdown undefined', calls: [['setCountdown', 3], ['setCountdown', undefined]], status: 'Waiting for a connection\u2026', checking: false },
    { name: 'checking hides the countdown', calls: [['setMode', 'unreachable'], ['setCountdown', 4], ['setChecking', true]], status: 'Trying to reconnect\u2026', checking: true },
    { name: 'countdown comes back after checking', calls: [['setCountdown', 4], ['setChecking', 1], ['setChecking', 0]], status: 'Waiting for a connection \u00b7 retrying in 4s', checking: false },
    { name: 'checking flag converted', calls: [['setChecking', 'yes']], status: 'Waiting for a connection\u2026', checking: true }
  ];
  for (const row of states) {
    test(`status: ${row.name}`, () => {
      const page = withComponent();
      const screen = mount(page, {});
      for (const [op, arg] of row.calls) assert.equal(screen[op](arg), undefined);
      const shown = offlineScreen(page);
      assert.equal(shown.status, row.status);
      const button = page.$('.bvo-btn');
      // Busy while checking, never disabled: a disabled button would drop the focus.
      assert.equal(button.disabled, false);
      assert.equal(button.getAttribute('aria-busy'), row.checking ? 'true' : null);
      assert.equal(button.getAttribute('aria-label'), 'Try again');
      if (row.checking) {
        assert.equal(button.firstElementChild.className, 'bvo-spinner');
        assert.equal(button.textContent, 'Checking\u2026');
      } else {
        assert.equal(button.firstElementChild.tagName.toLowerCase(), 'svg');
        assert.equal(button.firstElementChild.getAttribute('width'), '17');
        assert.equal(button.textContent, 'Try again');
      }
      page.close();
    });
  }
});

describe('retry button', () => {
  test('a press calls onRetry without arguments; not while checking', () => {
    const page = withComponent();
    const calls = [];
    const screen = mount(page, { onRetry: (...args) => calls.push(args) });
    page.$('.bvo-btn').click();
    assert.deepEqual(calls, [[]]);
    screen.setChecking(true);
    page.$('.bvo-btn').click();
    page.$('.bvo-btn').click();
    assert.equal(calls.length, 1);
    screen.setChecking(false);
    page.$('.bvo-btn').click();
    assert.equal(calls.length, 2);
    page.close();
  });

  test('mount without options: static icon and a button that does nothing', () => {
    const page = withComponent({ player: true });
    mount(page);
    const icon = page.$('.bvo-anim > svg');
    assert.equal(icon.getAttribute('width'), '120');
    assert.equal(icon.getAttribute('stroke'), '#076eff');
    assert.equal(icon.style.margin, '55px auto');
    assert.equal(icon.style.display, 'block');
    assert.equal(icon.lastElementChild.getAttribute('d'), 'm2 2 20 20');
    assert.equal(icon.lastElementChild.getAttribute('stroke'), '#ef4444');
    assert.equal(page.window.lottie.calls.length, 0);
    assert.doesNotThrow(() => page.$('.bvo-btn').click());
    assert.equal(offlineScreen(page).mode, 'offline');
    page.close();
  });
});

describe('animation box', () => {
  const data = { v: '5.7.4', layers: [] };
  const cases = [
    { name: 'player and data: the player draws', player: 'fake', options: { animationData: data }, played: true },
    { name: 'no player on the page: static icon', player: 'none', options: { animationData: data }, played: false },
    { name: 'data null: static icon', player: 'fake', options: { animationData: null }, played: false },
    { name: 'player throws on start: static icon replaces its leftovers', player: 'throws', options: { animationData: data }, played: false }
  ];
  for (const row of cases) {
    test(row.name, () => {
      const page = createPage();
      if (row.player === 'fake') page.run(fakePlayerText());
      if (row.player === 'throws') {
        page.run(`window.lottie = { loadAnimation(p) { p.container.appendChild(document.createElement('canvas')); throw new Error('bad'); } };`);
      }
      page.runAsset('offline-ui.js');
      const screen = mount(page, row.options);
      const box = page.$('.bvo-anim');
      assert.equal(box.children.length, 1);
      if (row.played) {
        const [instance] = page.window.lottie.calls;
        assert.equal(instance.params.container, box);
        assert.equal(instance.params.renderer, 'svg');
        assert.equal(instance.params.loop, true);
        assert.equal(instance.params.autoplay, true);
        assert.equal(instance.params.animationData, data);
        screen.destroy();
        assert.equal(instance.destroyed, 1);
      } else {
        assert.equal(box.firstElementChild.getAttribute('width'), '120');
        screen.destroy();
      }
      assert.equal(page.$('#bvo-root'), null);
      assert.equal(page.$('#bvo-style'), null);
      page.close();
    });
  }

  test('a player that throws on destroy: the screen goes all the same', () => {
    const page = createPage();
    page.run(`window.lottie = { loadAnimation() { return { destroy() { throw new Error('gone'); } }; } };`);
    page.runAsset('offline-ui.js');
    const screen = mount(page, { animationData: {} });
    assert.doesNotThrow(() => screen.destroy());
    assert.equal(page.$('#bvo-root'), null);
    assert.equal(page.$('#bvo-style'), null);
    page.close();
  });

  test('the real player draws offline.json into the box and is removed with the screen', () => {
    const page = createPage();
    page.runAsset('lottie_light.min.js');
    page.runAsset('offline-ui.js');
    const screen = mount(page, { animationData: JSON.parse(asset('offline.json')) });
    const svg = page.$('.bvo-anim > svg');
    assert.equal(svg.getAttribute('viewBox'), '0 0 400 400');
    assert.equal(svg.getAttribute('preserveAspectRatio'), 'xMidYMid meet');
    screen.destroy();
    assert.equal(page.$('#bvo-root'), null);
    page.close();
  });
});

describe('mounting', () => {
  test('structure of the screen', () => {
    const page = withComponent();
    mount(page, {});
    const root = page.$('#bvo-root');
    assert.equal(root.parentNode, page.document.body);
    assert.equal(page.$('#bvo-style').parentNode, page.document.head);
    // A modal dialog named by its title and described by its text; no assertive live region.
    assert.equal(root.getAttribute('role'), 'alertdialog');
    assert.equal(root.getAttribute('aria-modal'), 'true');
    assert.equal(root.getAttribute('aria-live'), null);
    assert.equal(page.document.getElementById(root.getAttribute('aria-labelledby')), page.$('.bvo-title'));
    assert.equal(page.document.getElementById(root.getAttribute('aria-describedby')), page.$('.bvo-text'));
    const card = root.firstElementChild;
    assert.equal(root.children.length, 1);
    assert.deepEqual([...card.children].map((el) => `${el.tagName.toLowerCase()}.${el.className}`),
      ['div.bvo-brand', 'div.bvo-anim', 'h1.bvo-title', 'p.bvo-text', 'div.bvo-status', 'div.', 'div.bvo-tips', 'p.bvo-live']);
    assert.equal(page.$('.bvo-live').getAttribute('role'), 'status');
    assert.equal(page.$('.bvo-anim').getAttribute('aria-hidden'), 'true');
    assert.ok(page.$$('#bvo-root svg').every((svg) => svg.getAttribute('aria-hidden') === 'true'));
    assert.equal(card.className, 'bvo-card');
    assert.equal(page.$('.bvo-brand').innerHTML, '<i></i>Brenvale');
    assert.deepEqual([...page.$('.bvo-status').children].map((el) => el.className), ['bvo-dot', 'bvo-status-text']);
    const button = card.children[5].firstElementChild;
    assert.equal(button.type, 'button');
    assert.equal(button.className, 'bvo-btn');
    assert.deepEqual(page.$$('.bvo-tip').map((tip) => [tip.firstElementChild.getAttribute('width'), tip.textContent]),
      [['15', 'Check Wi-Fi or cable'], ['15', 'Restart your router'], ['15', 'Turn off VPN / proxy']]);
    page.close();
  });

  test('style sheet rules in order', () => {
    const page = withComponent();
    mount(page, {});
    const names = [...page.$('#bvo-style').sheet.cssRules].map((rule) =>
      rule.selectorText || (rule.name && '@keyframes ' + rule.name) || '@media ' + rule.media.mediaText);
    assert.deepEqual(names, ['#bvo-root', '#bvo-root *', '@keyframes bvo-fade', '@keyframes bvo-rise',
      '@keyframes bvo-pulse', '@keyframes bvo-spin', '.bvo-card', '.bvo-brand', '.bvo-brand i', '.bvo-anim',
      '.bvo-anim svg', '.bvo-title', '.bvo-text', '.bvo-status', '.bvo-dot', '.bvo-btn', '.bvo-btn:hover',
      '.bvo-btn:active', '.bvo-btn[aria-busy="true"]', '.bvo-btn:focus-visible', '.bvo-spinner', '.bvo-tips',
      '.bvo-tip', '.bvo-tip svg', '@media (max-width:560px)', '@media (max-height:600px)', '.bvo-live',
      '@media (prefers-reduced-motion:reduce)', '@media (prefers-color-scheme:dark)']);
    page.close();
  });

  test('a second mount leaves one screen, the new one; the old controller cannot remove it', () => {
    const page = withComponent();
    const first = mount(page, {});
    first.setMode('unreachable');
    const second = mount(page, {});
    assert.equal(page.$$('#bvo-root').length, 1);
    assert.equal(offlineScreen(page).mode, 'offline');
    first.destroy();
    first.setMode('unreachable');
    assert.equal(page.$$('#bvo-root').length, 1);
    assert.equal(offlineScreen(page).mode, 'offline');
    assert.equal(page.$$('#bvo-style').length, 1);
    second.destroy();
    assert.equal(page.$('#bvo-root'), null);
    assert.equal(page.$('#bvo-style'), null);
    page.close();
  });

  test('a document without head or body takes the screen under its root element', () => {
    const page = withComponent();
    page.document.head.remove();
    page.document.body.remove();
    const screen = mount(page, {});
    const html = page.document.documentElement;
    assert.equal(page.$('#bvo-style').parentNode, html);
    assert.equal(page.$('#bvo-root').parentNode, html);
    screen.destroy();
    assert.equal(html.children.length, 0);
    page.close();
  });

  test('under a page policy without inline styles: a constructed style sheet, taken away with the screen', async () => {
    const page = createPage();
    const policy = strictStylePolicy(page);
    page.runAsset('offline-ui.js');
    const first = mount(page, {});
    const icon = page.$('.bvo-anim > svg');
    assert.equal(icon.style.margin, '55px auto');
    const screen = mount(page, { animationData: null });
    assert.equal(page.$$('#bvo-root').length, 1);
    // The screen it replaced took its sheet with it.
    const sheets = policy.sheets();
    assert.equal(sheets.length, 1);
    assert.deepEqual(sheets[0].slice(0, 3), ['#bvo-root', '#bvo-root *', '@keyframes bvo-fade']);
    assert.equal(sheets[0][sheets[0].length - 1], '@media (prefers-color-scheme:dark)');
    screen.destroy();
    first.destroy();
    assert.equal(page.$('#bvo-root'), null);
    assert.deepEqual(policy.sheets(), []);
    await flush();
    assert.deepEqual(policy.refused, []);
    page.close();
  });

  test('running the script again changes nothing', () => {
    const page = withComponent();
    const ui = page.window.__brenvaleOfflineUI;
    const { mount: first } = ui;
    page.runAsset('offline-ui.js');
    assert.equal(page.window.__brenvaleOfflineUI, ui);
    assert.equal(ui.mount, first);
    assert.deepEqual(Object.keys(ui), ['mount']);
    page.close();
  });
});

// A panel page with a field that has the focus, the way a person leaves it before the screen.
function panelWithField(options = {}) {
  const page = createPage({ html: '<!DOCTYPE html><html><head></head><body>' +
    '<header><button id="menu">Menu</button></header>' +
    '<main><textarea id="reply"></textarea><button id="send">Send</button></main>' +
    '<aside inert id="already"><button>Hidden</button></aside></body></html>', ...options });
  if (options.player) page.run(fakePlayerText());
  page.runAsset('offline-ui.js');
  page.$('#reply').focus();
  return page;
}

// Shift+Tab as the engine sends it: no key name, the Tab key's code.
function tab(page, shiftKey = false) {
  const event = new page.window.KeyboardEvent('keydown', shiftKey
    ? { key: 'Unidentified', keyCode: 9, shiftKey, bubbles: true, cancelable: true }
    : { key: 'Tab', keyCode: 9, bubbles: true, cancelable: true });
  page.document.activeElement.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('the screen as a modal dialog', () => {
  test('the focus moves to "Try again", stays there through checks, and goes back to the field', () => {
    const page = panelWithField();
    const calls = [];
    const screen = mount(page, { onRetry: () => calls.push(1) });
    const button = page.$('.bvo-btn');
    assert.equal(page.document.activeElement, button);
    for (let i = 0; i < 3; i += 1) {
      button.click();
      screen.setChecking(true);
      assert.equal(page.document.activeElement, button, 'the focus left the button while checking');
      screen.setChecking(false);
      screen.setCountdown(5);
    }
    assert.equal(calls.length, 3);
    assert.equal(page.document.activeElement, button);
    screen.destroy();
    assert.equal(page.document.activeElement, page.$('#reply'));
    page.close();
  });

  test('Tab and Shift+Tab stay on the screen; the page behind is inert until it goes', async () => {
    const page = panelWithField();
    const screen = mount(page, {});
    const button = page.$('.bvo-btn');
    const behind = ['header', 'main'];
    for (const selector of behind) assert.ok(page.$(selector).hasAttribute('inert'), selector);
    assert.equal(page.$('#bvo-root').hasAttribute('inert'), false);
    for (const shift of [false, true, false]) {
      assert.equal(tab(page, shift), true);
      assert.equal(page.document.activeElement, button);
    }
    // What the panel adds meanwhile is inert as well.
    const toast = page.document.createElement('div');
    page.document.body.appendChild(toast);
    await flush();
    assert.ok(toast.hasAttribute('inert'));
    screen.destroy();
    for (const selector of behind) assert.equal(page.$(selector).hasAttribute('inert'), false, selector);
    assert.equal(toast.hasAttribute('inert'), false);
    // What the page had made inert itself stays so.
    assert.ok(page.$('#already').hasAttribute('inert'));
    page.close();
  });

  test('a screen that replaces another gives the focus back to where it was before the first', () => {
    const page = panelWithField();
    mount(page, {});
    const second = mount(page, {});
    assert.equal(page.document.activeElement, page.$('.bvo-btn'));
    assert.ok(page.$('main').hasAttribute('inert'));
    second.destroy();
    assert.equal(page.$('main').hasAttribute('inert'), false);
    assert.equal(page.document.activeElement, page.$('#reply'));
    page.close();
  });
});

describe('what a screen reader is told', () => {
  test('the status once after a burst, not every second; a mode change once more', async () => {
    const page = panelWithField();
    const screen = mount(page, {});
    screen.setMode('unreachable');
    screen.setCountdown(5);
    const live = page.$('.bvo-live');
    const said = [];
    new page.window.MutationObserver(() => said.push(live.textContent))
      .observe(live, { childList: true, characterData: true, subtree: true });
    await page.advance(1000);
    for (let n = 4; n >= 1; n -= 1) {
      screen.setCountdown(n);
      await page.advance(1000);
    }
    screen.setChecking(true);
    await page.advance(1000);
    screen.setChecking(false);
    screen.setCountdown(5);
    await page.advance(1000);
    assert.deepEqual(said, ['Trying to reconnect, retrying every 5 seconds']);
    screen.setMode('offline');
    await page.advance(1000);
    assert.deepEqual(said.slice(1), ['Waiting for a connection, retrying every 5 seconds']);
    screen.destroy();
    page.close();
  });

  test('destroy with a message says it once the screen is gone, then clears it away', async () => {
    const page = panelWithField();
    const screen = mount(page, {});
    screen.destroy('Brenvale is back online');
    const region = page.$('.bvo-farewell');
    assert.equal(region.getAttribute('role'), 'status');
    assert.equal(page.$('#bvo-root'), null);
    await page.advance(1000);
    assert.equal(region.textContent, 'Brenvale is back online');
    await page.advance(10000);
    assert.equal(page.$('.bvo-farewell'), null);
    page.close();
  });
});

describe('the desktop\'s animations switched off', () => {
  const data = { v: '5.7.4', layers: [] };

  test('no player runs while reduced motion is asked for; it starts and stops as the setting changes', () => {
    const page = panelWithField({ player: true, media: ['prefers-reduced-motion: reduce'] });
    const screen = mount(page, { animationData: data });
    assert.equal(page.window.lottie.calls.length, 0);
    assert.equal(page.$('.bvo-anim > svg').getAttribute('width'), '120');
    page.setMedia('prefers-reduced-motion: reduce', false);
    assert.equal(page.window.lottie.calls.length, 1);
    assert.equal(page.$$('.bvo-anim > svg').length, 1);
    page.setMedia('prefers-reduced-motion: reduce', true);
    assert.equal(page.window.lottie.calls[0].destroyed, 1);
    assert.equal(page.$('.bvo-anim > svg').getAttribute('width'), '120');
    screen.destroy();
    assert.equal(page.mediaListeners(), 0);
    page.close();
  });
});
