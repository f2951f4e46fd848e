/*
 * Brenvale "Refresh all", injected into every page of the main window.
 *
 * Installs window.__brenvaleDesktopRefresh(): drops the panel's API caches (through the panel's
 * hook window.__brenvalePanelResetApis when it has one), re-fetches the panel's entry page and
 * runtime configuration past the HTTP cache, empties Cache Storage and reloads the page.
 * F5 and Ctrl+R / Meta+R (with or without Shift) run it instead of the plain reload. Panel pages
 * also get a floating button that can be dragged anywhere; its spot is kept in local storage.
 * The shell's own pages (the start screen) get the function and the keys but no button.
 * The button answers the keyboard (Enter, Space) and assistive technology's press as a click
 * does; dragging it stays a pointer gesture.
 *
 * Unsent text: window.__brenvaleDesktopRefresh.hasUnsentText() tells whether a field of the page
 * holds text a person typed (trusted input events, watched from the start of the page) and has
 * not sent (the field is still in the document and not empty). On a page without the panel's
 * reset hook a refresh over such text asks first, in a small keyboard-operable question; the
 * connection watch asks the same function before any reload of its own.
 * The overlay keeps still under prefers-reduced-motion and turns dark under a dark desktop.
 * Under a page's Content-Security-Policy without 'unsafe-inline' for styles the button and the
 * overlay still look right: the style sheet is a constructed one where the engine has them, and
 * inline styles are set through the CSSOM, which style-src does not govern.
 */
(function () {
  'use strict';

  if (window.top !== window) return;
  if (window.__brenvaleDesktopRefresh) return;

  var ASSET_SCHEME = 'brenvale';
  var POS_KEY = 'brenvale.desktop.refreshPos';
  var SIZE = 44;
  var MARGIN = 8;
  var DEFAULT_LEFT = 16;
  var DEFAULT_BOTTOM = 16;
  var DRAG_THRESHOLD = 5;
  var SPIN_MS = 1500;

  var SPIN_KEYFRAMES = '@keyframes brenvale-spin{to{transform:rotate(360deg)}}';
  var BUTTON_CSS = [
    SPIN_KEYFRAMES,
    '#brenvale-refresh-btn{position:fixed;z-index:2147483646;width:44px;height:44px;border-radius:50%;border:1px solid #e0e4e6;background:#fff;color:#076eff;cursor:pointer;display:flex;align-items:center;justify-content:center;padding:0;touch-action:none;box-shadow:0 8px 24px rgba(11,37,69,.18);opacity:.82;transition:opacity .15s,box-shadow .15s}',
    '#brenvale-refresh-btn:hover{opacity:1;box-shadow:0 12px 30px rgba(11,37,69,.26)}',
    '#brenvale-refresh-btn.busy svg{animation:brenvale-spin .8s linear infinite}',
    '@media print{#brenvale-refresh-btn{display:none}}',
    '#brenvale-refresh-btn:focus-visible{opacity:1;outline:3px solid #076eff;outline-offset:2px}',
    '@media (prefers-reduced-motion:reduce){#brenvale-refresh-btn.busy svg{animation:none}#brenvale-refresh-btn{transition:none}}'
  ].join('\n');
  var OVERLAY_STYLE = "position:fixed;inset:0;z-index:2147483647;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:14px;background:rgba(244,247,251,.86);backdrop-filter:blur(4px);font:600 15px 'Segoe UI',system-ui,sans-serif;color:#0b2545";
  var RING_STYLE = 'width:34px;height:34px;border-radius:50%;border:3px solid #dde7ff;border-top-color:#076eff;animation:brenvale-spin .8s linear infinite';
  var ICON = '<svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round">' +
    '<path d="M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8"/>' +
    '<path d="M21 3v5h-5"/>' +
    '<path d="M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16"/>' +
    '<path d="M8 16H3v5"/>' +
    '</svg>';

  var CONFIRM_ID = 'brenvale-refresh-confirm';
  var CONFIRM_CSS = [
    '#brenvale-refresh-confirm{position:fixed;inset:0;z-index:2147483647;display:flex;overflow:auto;padding:16px;box-sizing:border-box;background:rgba(11,37,69,.32);font:15px \'Segoe UI\',system-ui,-apple-system,sans-serif;color:#0b2545}',
    '#brenvale-refresh-confirm *{box-sizing:border-box}',
    '.brenvale-confirm-card{margin:auto;width:100%;max-width:440px;background:#fff;border:1px solid #e6ebf2;border-radius:18px;padding:24px 26px;box-shadow:0 18px 40px rgba(11,37,69,.22)}',
    '.brenvale-confirm-card h2{font-size:19px;line-height:1.3;margin:0 0 8px}',
    '.brenvale-confirm-card p{margin:0 0 20px;line-height:1.5;color:#5b6b7f}',
    '.brenvale-confirm-row{display:flex;flex-wrap:wrap;gap:10px;justify-content:flex-end}',
    '.brenvale-confirm-row button{font:inherit;font-weight:600;min-height:40px;padding:0 18px;border-radius:12px;border:1px solid #dde3ec;background:#fff;color:#0b2545;cursor:pointer}',
    '.brenvale-confirm-row button.brenvale-go{background:#076eff;border-color:#076eff;color:#fff}',
    '.brenvale-confirm-row button:focus-visible{outline:3px solid #076eff;outline-offset:2px}',
    '@media (prefers-color-scheme:dark){#brenvale-refresh-confirm{background:rgba(0,0,0,.5);color:#e6edf7}.brenvale-confirm-card{background:#131c2b;border-color:#243046}.brenvale-confirm-card p{color:#9aa8ba}.brenvale-confirm-row button{background:#1a2436;border-color:#2c3a52;color:#e6edf7}.brenvale-confirm-row button:focus-visible{outline-color:#4d94ff}}'
  ].join('\n');
  var TEXTUAL_INPUTS = ['text', 'search', 'email', 'url', 'tel', 'password', 'number'];

  var busy = false;
  var asking = false;
  var keyframesAdded = false;
  var confirmStyleAdded = false;
  var typedInto = new Set();  // fields a person has typed into in this page

  function noop() {}

  // Runs fn and turns whatever it gives (a value, a promise or a throw) into a promise that
  // always fulfils.
  function settle(fn) {
    return new Promise(function (resolve) { resolve(fn()); }).then(noop, noop);
  }

  function addStyle(css) {
    if (typeof window.CSSStyleSheet === 'function' && 'adoptedStyleSheets' in document &&
        typeof window.CSSStyleSheet.prototype.replaceSync === 'function') {
      var sheet = new window.CSSStyleSheet();
      sheet.replaceSync(css);
      document.adoptedStyleSheets = Array.prototype.slice.call(document.adoptedStyleSheets).concat([sheet]);
      return;
    }
    var style = document.createElement('style');
    style.textContent = css;
    (document.head || document.documentElement).appendChild(style);
  }

  function matches(query) {
    return typeof window.matchMedia === 'function' && window.matchMedia(query).matches;
  }

  // ---- text a person typed and has not sent ----------------------------------------------

  // Every trusted input (typing, pasting, dropping text, a spelling fix), at the element that took
  // it, inside shadow trees too.
  window.addEventListener('input', function (event) {
    if (!event.isTrusted) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var field = path.length ? path[0] : event.target;
    if (field && field.nodeType === 1) typedInto.add(field);
  }, true);

  function editableHost(field) {
    if (typeof field.isContentEditable === 'boolean') return field.isContentEditable;
    var value = field.getAttribute && field.getAttribute('contenteditable');
    return value === '' || value === 'true' || value === 'plaintext-only';
  }

  function textOf(field) {
    if (editableHost(field)) return String(field.textContent || '').replace(/\u200b/g, '');
    var tag = String(field.tagName || '').toLowerCase();
    if (tag === 'textarea') return field.value;
    if (tag === 'input' && TEXTUAL_INPUTS.indexOf(String(field.type || 'text').toLowerCase()) >= 0) {
      return String(field.value);
    }
    return '';
  }

  // A field a person typed into still holds text: it is in the document, editable and not empty
  // (sending clears a composer or takes it away). Fields the page filled in itself do not count.
  function hasUnsentText() {
    var found = false;
    typedInto.forEach(function (field) {
      if (found) return;
      if (!field.isConnected) {
        typedInto.delete(field);
        return;
      }
      if (field.disabled || field.readOnly) return;
      found = textOf(field).trim().length > 0;
    });
    return found;
  }

  // ---- the question before a refresh over unsent text --------------------------------------

  function ask(proceed) {
    if (!document.body) return;
    asking = true;
    if (!confirmStyleAdded) {
      addStyle(CONFIRM_CSS);
      confirmStyleAdded = true;
    }
    var back = document.activeElement;
    var box = document.createElement('div');
    box.id = CONFIRM_ID;
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-labelledby', 'brenvale-confirm-title');
    box.setAttribute('aria-describedby', 'brenvale-confirm-text');
    box.innerHTML = '<div class="brenvale-confirm-card">' +
      '<h2 id="brenvale-confirm-title">Refresh and lose what you typed?</h2>' +
      '<p id="brenvale-confirm-text">Refreshing reloads Brenvale. Text you have typed and not sent will be lost.</p>' +
      '<div class="brenvale-confirm-row"><button type="button" class="brenvale-keep">Keep editing</button>' +
      '<button type="button" class="brenvale-go">Refresh anyway</button></div></div>';
    var keep = box.querySelector('.brenvale-keep');
    var go = box.querySelector('.brenvale-go');

    function close(refresh) {
      if (!asking) return;
      asking = false;
      document.removeEventListener('keydown', onKey, true);
      if (box.parentNode) box.parentNode.removeChild(box);
      if (refresh) proceed();
      else if (back && back !== document.body && back.isConnected && typeof back.focus === 'function') back.focus();
    }
    function onKey(event) {
      if (!box.contains(event.target) && event.target !== document.body) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        close(false);
      } else if (event.key === 'Tab' || event.keyCode === 9) {  // Shift+Tab: "Unidentified"
        event.preventDefault();
        (document.activeElement === keep ? go : keep).focus();
      }
    }
    keep.addEventListener('click', function () { close(false); });
    go.addEventListener('click', function () { close(true); });
    document.addEventListener('keydown', onKey, true);
    document.body.appendChild(box);
    keep.focus();
  }

  // ---- the refresh ------------------------------------------------------------------------

  function showOverlay() {
    if (!document.body || document.getElementById('brenvale-refresh-overlay')) return;
    // The ring turns on pages without the button too (the start screen).
    if (!keyframesAdded) {
      addStyle(SPIN_KEYFRAMES);
      keyframesAdded = true;
    }
    var overlay = document.createElement('div');
    overlay.id = 'brenvale-refresh-overlay';
    overlay.setAttribute('role', 'status');
    overlay.style.cssText = OVERLAY_STYLE;
    var ring = document.createElement('div');
    ring.style.cssText = RING_STYLE;
    if (matches('(prefers-color-scheme: dark)')) {
      overlay.style.background = 'rgba(11,18,32,.88)';
      overlay.style.color = '#e6edf7';
      ring.style.borderColor = '#243046';
      ring.style.borderTopColor = '#4d94ff';
    }
    if (matches('(prefers-reduced-motion: reduce)')) ring.style.animation = 'none';
    var label = document.createElement('div');
    label.textContent = 'Refreshing Brenvale…';
    overlay.appendChild(ring);
    overlay.appendChild(label);
    document.body.appendChild(overlay);
  }

  function hardReload() {
    var origin = location.origin;
    var jobs = ['/', '/index.html', '/runtime-config.js'].map(function (path) {
      return settle(function () {
        return fetch(origin + path, { cache: 'reload', credentials: 'same-origin' });
      });
    });
    var storage = null;
    try { storage = window.caches; } catch (e) { storage = null; }
    if (storage) {
      jobs.push(settle(function () {
        return storage.keys().then(function (names) {
          return Promise.all(names.map(function (name) { return storage.delete(name); }));
        });
      }));
    }
    Promise.all(jobs).then(function () { location.reload(); });
  }

  function resetPanelApis() {
    if (typeof window.__brenvalePanelResetApis === 'function') window.__brenvalePanelResetApis();
  }

  function refreshNow() {
    busy = true;
    showOverlay();
    try { resetPanelApis(); } catch (e) { /* the reload re-fetches everything anyway */ }
    hardReload();
  }

  window.__brenvaleDesktopRefresh = function () {
    if (busy || asking) return;
    if (!navigator.onLine) {
      // A reload offline would only land on an error page: just let the panel re-fetch.
      try { resetPanelApis(); } catch (e) { /* ignored, as online */ }
      return;
    }
    // A panel with its own hook keeps its state across a refresh; without it, the reload would
    // throw away what the user typed, so the user decides.
    if (typeof window.__brenvalePanelResetApis !== 'function' && hasUnsentText()) {
      ask(refreshNow);
      return;
    }
    refreshNow();
  };
  window.__brenvaleDesktopRefresh.hasUnsentText = hasUnsentText;

  // Taken before the page sees them (window, capture phase, installed before the page's own
  // scripts): they replace the engine's plain reload, which would skip the re-fetches.
  window.addEventListener('keydown', function (event) {
    var key = String(event.key || '').toLowerCase();
    if (key === 'f5' || (key === 'r' && (event.ctrlKey || event.metaKey))) {
      event.preventDefault();
      event.stopPropagation();
      window.__brenvaleDesktopRefresh();
    }
  }, true);

  if (location.protocol === ASSET_SCHEME + ':' || location.hostname === ASSET_SCHEME + '.localhost') return;

  function readPos() {
    try {
      var pos = JSON.parse(localStorage.getItem(POS_KEY));
      if (pos && typeof pos === 'object' && typeof pos.x === 'number' && typeof pos.y === 'number') {
        return { x: pos.x, y: pos.y };
      }
    } catch (e) { /* no stored spot */ }
    return null;
  }

  function clamp(x, y) {
    return {
      x: Math.min(Math.max(MARGIN, x), window.innerWidth - SIZE - MARGIN),
      y: Math.min(Math.max(MARGIN, y), window.innerHeight - SIZE - MARGIN)
    };
  }

  function mount() {
    if (document.getElementById('brenvale-refresh-btn')) return;
    addStyle(BUTTON_CSS);
    keyframesAdded = true;

    var button = document.createElement('button');
    button.id = 'brenvale-refresh-btn';
    button.type = 'button';
    button.title = 'Refresh all (F5)';
    button.setAttribute('aria-label', 'Refresh all');
    button.innerHTML = ICON;

    // The spot the button is meant to have: the stored one, or the default near the bottom
    // left, which depends on the viewport. A page loading in a hidden window (a start at login)
    // is laid out at 0 x 0: until it has a viewport, each resize works the spot out anew
    // instead of clamping one computed against nothing.
    var stored = readPos();
    function wanted() {
      return stored || { x: DEFAULT_LEFT, y: window.innerHeight - SIZE - DEFAULT_BOTTOM };
    }
    function hasViewport() { return window.innerWidth > 0 && window.innerHeight > 0; }
    var settled = hasViewport();
    var start = wanted();
    var pos = clamp(start.x, start.y);
    var drag = null;
    var pointerPressed = false;  // the click that follows a pointer's release is already handled

    function place() {
      button.style.left = pos.x + 'px';
      button.style.top = pos.y + 'px';
    }

    button.addEventListener('pointerdown', function (event) {
      // Only the primary button (a mouse's left button, a touch, a pen tip) presses or drags.
      if (event.button !== 0) return;
      drag = { sx: event.clientX, sy: event.clientY, ox: pos.x, oy: pos.y, moved: false };
      try { button.setPointerCapture(event.pointerId); } catch (e) { /* the drag works without it */ }
    });

    button.addEventListener('pointermove', function (event) {
      if (!drag) return;
      var dx = event.clientX - drag.sx;
      var dy = event.clientY - drag.sy;
      if (!drag.moved && Math.abs(dx) + Math.abs(dy) < DRAG_THRESHOLD) return;
      drag.moved = true;
      pos = clamp(drag.ox + dx, drag.oy + dy);
      place();
    });

    function press() {
      button.classList.add('busy');
      window.__brenvaleDesktopRefresh();
      setTimeout(function () { button.classList.remove('busy'); }, SPIN_MS);
    }

    button.addEventListener('pointerup', function () {
      if (!drag) return;
      var moved = drag.moved;
      drag = null;
      // The click the engine sends after this release is this same press (or the end of a drag).
      pointerPressed = true;
      setTimeout(function () { pointerPressed = false; }, 0);
      if (moved) {
        try { localStorage.setItem(POS_KEY, JSON.stringify({ x: pos.x, y: pos.y })); } catch (e) { /* not remembered */ }
        return;
      }
      press();
    });

    // Enter, Space and assistive technology's press arrive as a click without a pointer.
    button.addEventListener('click', function () {
      if (pointerPressed) return;
      press();
    });

    window.addEventListener('resize', function () {
      if (!settled) {
        if (!hasViewport()) return;
        settled = true;
        var spot = wanted();
        pos = clamp(spot.x, spot.y);
      } else {
        pos = clamp(pos.x, pos.y);
      }
      place();
    });

    place();
    document.body.appendChild(button);
  }

  if (document.body) mount();
  else document.addEventListener('DOMContentLoaded', mount);
})();
