/*
 * Brenvale "Refresh all", injected into every page of the main window.
 *
 * Installs window.__brenvaleDesktopRefresh(): drops the panel's API caches (through the panel's
 * hook window.__brenvalePanelResetApis when it has one), re-fetches the panel's entry page and
 * runtime configuration past the HTTP cache, empties Cache Storage and reloads the page.
 * F5 and Ctrl+R / Meta+R (with or without Shift) run it instead of the plain reload. Panel pages
 * also get a floating button that can be dragged anywhere; its spot is kept in local storage.
 * The shell's own pages (the start screen) get the function and the keys but no button.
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
    '@media print{#brenvale-refresh-btn{display:none}}'
  ].join('\n');
  var OVERLAY_STYLE = "position:fixed;inset:0;z-index:2147483647;display:flex;flex-direction:column;align-items:center;justify-content:center;gap:14px;background:rgba(244,247,251,.86);backdrop-filter:blur(4px);font:600 15px 'Segoe UI',system-ui,sans-serif;color:#0b2545";
  var RING_STYLE = 'width:34px;height:34px;border-radius:50%;border:3px solid #dde7ff;border-top-color:#076eff;animation:brenvale-spin .8s linear infinite';
  var ICON = '<svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round">' +
    '<path d="M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8"/>' +
    '<path d="M21 3v5h-5"/>' +
    '<path d="M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16"/>' +
    '<path d="M8 16H3v5"/>' +
    '</svg>';

  var busy = false;
  var keyframesAdded = false;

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

  function showOverlay() {
    if (!document.body || document.getElementById('brenvale-refresh-overlay')) return;
    // The ring turns on pages without the button too (the start screen).
    if (!keyframesAdded) {
      addStyle(SPIN_KEYFRAMES);
      keyframesAdded = true;
    }
    var overlay = document.createElement('div');
    overlay.id = 'brenvale-refresh-overlay';
    overlay.style.cssText = OVERLAY_STYLE;
    var ring = document.createElement('div');
    ring.style.cssText = RING_STYLE;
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

  window.__brenvaleDesktopRefresh = function () {
    if (busy) return;
    busy = true;
    if (!navigator.onLine) {
      // A reload offline would only land on an error page: just let the panel re-fetch.
      busy = false;
      try { resetPanelApis(); } catch (e) { /* ignored, as online */ }
      return;
    }
    showOverlay();
    try { resetPanelApis(); } catch (e) { /* the reload re-fetches everything anyway */ }
    hardReload();
  };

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

    button.addEventListener('pointerup', function () {
      if (!drag) return;
      var moved = drag.moved;
      drag = null;
      if (moved) {
        try { localStorage.setItem(POS_KEY, JSON.stringify({ x: pos.x, y: pos.y })); } catch (e) { /* not remembered */ }
        return;
      }
      button.classList.add('busy');
      window.__brenvaleDesktopRefresh();
      setTimeout(function () { button.classList.remove('busy'); }, SPIN_MS);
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
