'use strict';
// A jsdom page for the shell's page scripts, with everything the scripts talk to replaced by
// fakes the tests drive: the bridge (window.__brenvaleIpc.invoke), fetch, the browser's online
// flag, timers and the clock, local storage, and navigation.
//
// jsdom cannot navigate, and its location object cannot be replaced, so the asset scripts run as
// the body of a function whose parameter `location` is a recorder: it reads through to the page's
// real location and records reload() and replace(url). The scripts use only `location` for both.

const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');
// jsdom's own records of events and elements: an event the user agent makes (a person typing)
// is dispatched from there, since dispatchEvent marks every event untrusted.
const { implForWrapper } = require('jsdom/lib/jsdom/living/generated/utils.js');

const ROOT = path.join(__dirname, '..', '..', '..');
const SHELL = path.join(ROOT, 'shell');
const PLAYER_PATH = path.join(ROOT, 'node_modules', 'lottie-web', 'build', 'player', 'lottie_light.min.js');

const cache = new Map();
function asset(name) {
  if (!cache.has(name)) {
    const file = name === 'lottie_light.min.js' ? PLAYER_PATH : path.join(SHELL, name);
    cache.set(name, fs.readFileSync(file, 'utf8'));
  }
  return cache.get(name);
}

// The start screen's inline start-up script: the last script element without src.
function inlineStartScript() {
  const scripts = [...asset('index.html').matchAll(/<script>([\s\S]*?)<\/script>/g)];
  return scripts[scripts.length - 1][1];
}

// Lets every promise chain that is ready run to its end (fetch and bridge fakes answer with
// already-settled promises).
async function flush() {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

// Timers and Date.now of one page, advanced by hand.
class FakeClock {
  constructor(start = 1767225600000) {
    this.now = start;
    this.timers = new Map();
    this.seq = 0;
  }

  install(window) {
    window.setTimeout = (fn, ms, ...args) => this.add(fn, ms, false, args);
    window.setInterval = (fn, ms, ...args) => this.add(fn, ms, true, args);
    window.clearTimeout = (id) => { this.timers.delete(id); };
    window.clearInterval = (id) => { this.timers.delete(id); };
    window.Date.now = () => this.now;
  }

  add(fn, ms, repeat, args) {
    const delay = Math.max(0, Number(ms) || 0);
    this.seq += 1;
    this.timers.set(this.seq, { fn, at: this.now + delay, every: repeat ? Math.max(1, delay) : 0, args });
    return this.seq;
  }

  // Runs every timer due within ms, in order, letting promises settle after each one.
  async advance(ms) {
    const end = this.now + ms;
    await flush();
    for (;;) {
      let nextId = null;
      let next = null;
      for (const [id, timer] of this.timers) {
        if (timer.at <= end && (!next || timer.at < next.at)) {
          nextId = id;
          next = timer;
        }
      }
      if (!next) break;
      this.now = next.at;
      if (next.every) next.at += next.every;
      else this.timers.delete(nextId);
      next.fn(...next.args);
      await flush();
    }
    this.now = end;
    await flush();
  }
}

// A promise the test settles later.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

const EMPTY_HTML = '<!DOCTYPE html><html><head></head><body></body></html>';

/**
 * Creates a page.
 *   url      the page's URL (a panel page by default)
 *   html     the document
 *   online   the browser's online flag at the start
 *   width, height   the viewport
 *   route    (url, init) => 'answer' | 'fail' | 'hang' | a response-like object | a promise of one;
 *            decides each fetch. 'hang' settles only when the request's signal aborts.
 *   ipc      { command: (args) => result or promise }; a command not listed is refused.
 *   media    the desktop's settings as the engine tells them to the page: media features that
 *            match, such as 'prefers-reduced-motion: reduce' (page.setMedia changes them later)
 */
function createPage(options = {}) {
  const {
    url = 'https://app.brenvale.com/mail/inbox',
    html = EMPTY_HTML,
    online = true,
    width = 1366,
    height = 860,
    route = () => 'answer',
    ipc = {},
    media = []
  } = options;

  const virtualConsole = new VirtualConsole();
  const consoleErrors = [];
  virtualConsole.on('jsdomError', (error) => consoleErrors.push(error));
  const dom = new JSDOM(html, { url, runScripts: 'outside-only', pretendToBeVisual: true, virtualConsole });
  const { window } = dom;

  const page = {
    dom,
    window,
    document: window.document,
    clock: new FakeClock(),
    online,
    route,
    ipc,
    fetches: [],
    invokes: [],
    reloads: 0,
    replaced: [],
    consoleErrors
  };

  page.clock.install(window);
  installMedia(page, media);
  Object.defineProperty(window, 'innerWidth', { configurable: true, writable: true, value: width });
  Object.defineProperty(window, 'innerHeight', { configurable: true, writable: true, value: height });
  Object.defineProperty(window.navigator, 'onLine', { configurable: true, get: () => page.online });
  // lottie-web draws a 1 x 1 canvas when it loads; jsdom has no canvas.
  window.HTMLCanvasElement.prototype.getContext = () => ({ fillStyle: '', fillRect() {} });

  window.fetch = (input, init = {}) => {
    const target = String(input);
    page.fetches.push({ url: target, init });
    return Promise.resolve(page.route(target, init)).then((outcome) => {
      if (outcome === 'fail') throw new window.TypeError('Failed to fetch');
      if (outcome === 'hang') {
        return new Promise((resolve, reject) => {
          if (init.signal) {
            init.signal.addEventListener('abort', () => reject(new window.DOMException('aborted', 'AbortError')));
          }
        });
      }
      if (outcome && typeof outcome === 'object') return outcome;
      return { ok: true, status: 200, type: 'opaque' };
    });
  };

  window.__brenvaleIpc = {
    invoke(command, args) {
      page.invokes.push({ command, args });
      const handler = page.ipc[command];
      if (!handler) return Promise.reject(`Command ${command} not allowed by ACL`);
      return Promise.resolve().then(() => handler(args));
    }
  };

  const real = window.location;
  page.location = {
    get href() { return real.href; },
    get protocol() { return real.protocol; },
    get host() { return real.host; },
    get hostname() { return real.hostname; },
    get origin() { return real.origin; },
    get pathname() { return real.pathname; },
    reload() { page.reloads += 1; },
    replace(to) { page.replaced.push(String(to)); },
    assign(to) { page.replaced.push(String(to)); }
  };

  // Runs a script text in the page at global scope (see the note at the top), as the engine
  // runs a script, even where a test takes the page's own Function away.
  const PageFunction = window.Function;
  page.run = (text) => new PageFunction('location', text).call(window, page.location);
  page.runAsset = (name) => page.run(asset(name));

  page.goOffline = () => {
    page.online = false;
    window.dispatchEvent(new window.Event('offline'));
  };
  page.goOnline = () => {
    page.online = true;
    window.dispatchEvent(new window.Event('online'));
  };
  page.focus = () => window.dispatchEvent(new window.Event('focus'));
  // A person types `text` into a field (its value, or the text of an editable element): the
  // field changes and a trusted input event goes out from it, as the engine sends one.
  page.type = (field, text) => {
    if ('value' in field) field.value = text;
    else field.textContent = text;
    const event = implForWrapper(new window.InputEvent('input', { bubbles: true, composed: true }));
    event.isTrusted = true;
    implForWrapper(field)._dispatch(event);
    return field;
  };
  page.advance = (ms) => page.clock.advance(ms);
  page.flush = flush;
  page.$ = (selector) => window.document.querySelector(selector);
  page.$$ = (selector) => [...window.document.querySelectorAll(selector)];
  page.close = () => window.close();

  return page;
}

// window.matchMedia for the features a test sets: '(feature: value)' matches while the page's
// set holds 'feature: value'; page.setMedia(feature, on) changes it and tells the listeners.
function installMedia(page, initial) {
  const { window } = page;
  const on = new Set(initial);
  const lists = [];
  const key = (query) => String(query).trim().replace(/^\(|\)$/g, '').replace(/\s*:\s*/, ': ');
  window.matchMedia = (query) => {
    const listeners = new Set();
    const list = {
      media: String(query),
      get matches() { return on.has(key(query)); },
      addEventListener(type, fn) { if (type === 'change') listeners.add(fn); },
      removeEventListener(type, fn) { listeners.delete(fn); },
      addListener(fn) { listeners.add(fn); },
      removeListener(fn) { listeners.delete(fn); },
      listeners
    };
    lists.push(list);
    return list;
  };
  page.setMedia = (feature, matches) => {
    if (matches) on.add(feature);
    else on.delete(feature);
    for (const list of lists) {
      if (key(list.media) !== feature) continue;
      for (const fn of [...list.listeners]) fn({ matches: list.matches, media: list.media });
    }
  };
  page.mediaListeners = () => lists.reduce((n, list) => n + list.listeners.size, 0);
}

// What the offline screen shows right now, or null when it is not in the document.
function offlineScreen(page) {
  const root = page.$('#bvo-root');
  if (!root) return null;
  const status = root.querySelector('.bvo-status-text').textContent;
  const countdown = /retrying in (.*)s$/.exec(status);
  const button = root.querySelector('.bvo-btn');
  return {
    title: root.querySelector('.bvo-title').textContent,
    text: root.querySelector('.bvo-text').textContent,
    status,
    countdown: countdown ? countdown[1] : null,
    checking: button.getAttribute('aria-busy') === 'true',
    button: button.textContent,
    mode: { "You're offline": 'offline', "Can't reach Brenvale": 'unreachable' }[root.querySelector('.bvo-title').textContent]
  };
}

// What a page policy of `style-src 'self'` (no 'unsafe-inline') refuses, recorded instead of
// refused, with the constructed style sheets that such a policy lets through (jsdom has none).
// Returns { refused, sheets(): the rules of each adopted sheet as text }.
function strictStylePolicy(page) {
  const { window } = page;
  const refused = [];
  const parser = new JSDOM('<!DOCTYPE html><html><head></head></html>').window.document;
  class ConstructedSheet {
    replaceSync(text) {
      const style = parser.createElement('style');
      style.textContent = String(text);
      parser.head.appendChild(style);
      this.cssRules = style.sheet.cssRules;
    }
  }
  window.CSSStyleSheet = ConstructedSheet;
  let adopted = [];
  Object.defineProperty(window.document, 'adoptedStyleSheets', {
    configurable: true,
    get: () => adopted,
    set: (list) => { adopted = [...list]; }
  });
  const setAttribute = window.Element.prototype.setAttribute;
  window.Element.prototype.setAttribute = function (name, value) {
    if (String(name).toLowerCase() === 'style') refused.push(`style attribute: ${value}`);
    return setAttribute.call(this, name, value);
  };
  const html = Object.getOwnPropertyDescriptor(window.Element.prototype, 'innerHTML');
  Object.defineProperty(window.Element.prototype, 'innerHTML', {
    configurable: true,
    get() { return html.get.call(this); },
    set(markup) {
      if (/<[^>]*\sstyle\s*=/i.test(String(markup))) refused.push(`style attribute in markup: ${markup}`);
      html.set.call(this, markup);
    }
  });
  new window.MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeName === 'STYLE') refused.push('style element');
      }
    }
  }).observe(window.document, { childList: true, subtree: true });
  return {
    refused,
    sheets: () => adopted.map((sheet) => [...sheet.cssRules].map((rule) =>
      rule.selectorText || (rule.name && '@keyframes ' + rule.name) || '@media ' + rule.media.mediaText))
  };
}

// A stand-in for the animation player that records what the screen asks of it.
function fakePlayerText() {
  return `window.lottie = {
    calls: [],
    loadAnimation(params) {
      const instance = { params, destroyed: 0, destroy() { this.destroyed += 1; } };
      this.calls.push(instance);
      params.container.appendChild(document.createElementNS('http://www.w3.org/2000/svg', 'svg'));
      return instance;
    }
  };`;
}

module.exports = { asset, inlineStartScript, createPage, offlineScreen, fakePlayerText, strictStylePolicy, deferred, flush, FakeClock, SHELL, ROOT, PLAYER_PATH };
