/*
 * Brenvale connection watch, injected into every page of the main window.
 *
 * While the panel is open it probes the panel's API (<API base>/health) every 15 s and on focus.
 * Two misses in a row, one miss while the browser reports itself offline, or an "offline" event
 * that still holds 1.5 s later cover the window with the offline screen. The screen's script, the
 * animation player and the animation come from the shell over desktop_offline_kit, since nothing
 * can be fetched then; the shell runs the first two in the page itself while it answers, so they
 * need no permission to evaluate code from the page's policy. While the screen is up it retries
 * after a 5 s countdown; once the API answers, the screen goes and the panel re-fetches its APIs
 * through window.__brenvalePanelResetApis. A page without the hook (or whose hook throws) is
 * reloaded, but never over text a person typed and has not sent: the screen lifts, the page stays
 * as it is, and the reload waits until no such text is left (the next probe that finds the API
 * up after that). Which text counts is the refresh-all script's rule, hasUnsentText() on its
 * global; where that cannot be asked, every reload waits.
 *
 * A page whose own Content-Security-Policy refuses the probe's URL cannot tell us anything with
 * it: such a refusal is not a miss, and that URL is not probed again in the page.
 * When the screen cannot be put up, the page is reloaded at most once in RELOAD_SPAN_MS (kept in
 * session storage, which outlives the reload) and never over unsent text; otherwise the watch
 * goes quiet until the browser next reports itself offline.
 * The shell's own pages (the start screen) do their own offline handling: nothing happens there.
 */
(function () {
  'use strict';

  if (window.top !== window) return;
  if (window.__brenvaleOfflineWatch) return;
  window.__brenvaleOfflineWatch = true;

  var ASSET_SCHEME = 'brenvale';
  if (location.protocol === ASSET_SCHEME + ':' || location.hostname === ASSET_SCHEME + '.localhost') return;

  var HEARTBEAT_MS = 15000;
  var RETRY_SECONDS = 5;
  var CONFIRM_MS = 1500;
  var PROBE_TIMEOUT_MS = 6000;
  var COUNTDOWN_STEP_MS = 1000;
  var DEFAULT_API_BASE = 'https://api.brenvale.com/api/v1';
  // A reload is the last resort when the screen cannot come up: it costs the page's state and
  // its connections, so it happens at most once in ten minutes of one tab.
  var RELOAD_SPAN_MS = 10 * 60 * 1000;
  var RELOAD_KEY = 'brenvale.desktop.offlineReload';
  var BACK_ONLINE = 'Brenvale is back online';
  // The refresh-all script runs first in every page: its rule for unsent text, taken before the
  // page's own scripts can change the global.
  var refreshGlobal = window.__brenvaleDesktopRefresh;

  var kit = null;
  var screen = null;
  var probing = false;
  var misses = 0;
  var tick = null;
  var heartbeat = null;
  var confirmTimer = null;
  var quiet = false;         // the screen could not come up and no reload was due
  var refused = {};          // probe bases the page's own policy refuses
  var probeInFlight = null;  // { base, url } of the probe under way
  var reloadDue = false;     // the API came back over unsent text: reload once none is left

  function invoke(command, args) {
    return new Promise(function (resolve) {
      resolve(window.__brenvaleIpc.invoke(command, args || {}));
    });
  }

  function probeBase() {
    var config = window.__APP_CONFIG__ || {};
    var base = config.VITE_API_BASE_URL || DEFAULT_API_BASE;
    return String(base).replace(/\/+$/, '');
  }

  function probeUrl() {
    return probeBase() + '/health?ping=' + Date.now();
  }

  // The URL without its query, as the engine writes it (host in lower case, no default port).
  function withoutQuery(url) {
    try {
      var parsed = new URL(String(url));
      return parsed.origin + parsed.pathname;
    } catch (e) {
      return null;
    }
  }

  // The page's policy refused a request: when it was the probe, its base is not probed again.
  function onViolation(event) {
    if (!probeInFlight || event.disposition === 'report') return;
    var blocked = withoutQuery(event.blockedURI);
    if (blocked !== null && blocked === withoutQuery(probeInFlight.url)) refused[probeInFlight.base] = true;
  }

  // One probe: 'up' on any HTTP answer; 'down' on a network error or after the time-out;
  // 'refused' when the page's own policy does not let the probe out.
  function reachable() {
    if (!navigator.onLine) return Promise.resolve('down');
    var base = probeBase();
    if (refused[base]) return Promise.resolve('refused');
    var probe = { base: base, url: base + '/health?ping=' + Date.now() };
    probeInFlight = probe;
    var controller = new AbortController();
    var timer = setTimeout(function () { controller.abort(); }, PROBE_TIMEOUT_MS);
    return new Promise(function (resolve) {
      resolve(fetch(probe.url, { cache: 'no-store', mode: 'no-cors', signal: controller.signal }));
    }).then(function () { return 'up'; }, function () { return refused[base] ? 'refused' : 'down'; })
      .then(function (outcome) {
        clearTimeout(timer);
        if (probeInFlight === probe) probeInFlight = null;
        return outcome;
      });
  }

  // Runs a text of the kit at global scope. Only a fallback: the shell has normally run the
  // texts in the page already, and a page policy without 'unsafe-eval' refuses this.
  function runText(text) {
    new Function(text)();
  }

  function loadKit() {
    if (kit) return Promise.resolve(kit);
    return invoke('desktop_offline_kit', {}).then(function (result) {
      if (typeof window.lottie === 'undefined') {
        try { runText(result.player); } catch (e) { /* the screen falls back to its static icon */ }
      }
      if (!window.__brenvaleOfflineUI) runText(result.ui);
      var animation = null;
      try { animation = JSON.parse(result.animation); } catch (e) { animation = null; }
      kit = { animation: animation };
      return kit;
    });
  }

  function modeNow() {
    return navigator.onLine ? 'unreachable' : 'offline';
  }

  function stopCountdown() {
    if (tick !== null) {
      clearInterval(tick);
      tick = null;
    }
  }

  function startCountdown() {
    stopCountdown();
    var remaining = RETRY_SECONDS;
    if (screen) screen.setCountdown(remaining);
    tick = setInterval(function () {
      remaining -= 1;
      if (remaining <= 0) {
        stopCountdown();
        check();
      } else if (screen) {
        screen.setCountdown(remaining);
      }
    }, COUNTDOWN_STEP_MS);
  }

  function stopHeartbeat() {
    if (heartbeat !== null) {
      clearInterval(heartbeat);
      heartbeat = null;
    }
  }

  function startHeartbeat() {
    stopHeartbeat();
    heartbeat = setInterval(function () {
      if (!screen) check();
    }, HEARTBEAT_MS);
  }

  function lastReload() {
    return Number(sessionStorage.getItem(RELOAD_KEY)) || 0;
  }

  // Whether the page holds text a person typed and has not sent; when that cannot be told, it
  // is taken to, so that no reload of the watch's own ever costs a draft.
  function unsentText() {
    var ask = refreshGlobal && refreshGlobal.hasUnsentText;
    if (typeof ask !== 'function') return true;
    try {
      return !!ask();
    } catch (e) {
      return true;
    }
  }

  // The fresh data a page without the reset hook can only get from a reload: now, or once the
  // person's unsent text is gone.
  function reloadUnlessUnsent() {
    reloadDue = unsentText();
    if (!reloadDue) location.reload();
  }

  // The screen cannot come up in this page. A fresh page may manage, but a reload must never
  // turn into a loop or cost the user a draft: at most one per RELOAD_SPAN_MS, none while
  // unsent text has the focus, none when the time of the last one cannot be kept.
  function cannotShow() {
    stopCountdown();
    var now = Date.now();
    var due = false;
    try {
      due = Math.abs(now - lastReload()) >= RELOAD_SPAN_MS && !unsentText();
      if (due) sessionStorage.setItem(RELOAD_KEY, String(now));
    } catch (e) {
      due = false;
    }
    if (due) {
      location.reload();
      return;
    }
    goQuiet();
  }

  // No probes, no screen, no reload until the browser next reports itself offline.
  function goQuiet() {
    quiet = true;
    misses = 0;
    stopHeartbeat();
    stopCountdown();
  }

  function show() {
    if (quiet) return;
    if (screen) {
      screen.setMode(modeNow());
      return;
    }
    stopHeartbeat();
    loadKit().then(function (loaded) {
      if (screen || quiet) return;
      screen = window.__brenvaleOfflineUI.mount({ animationData: loaded.animation, onRetry: check });
      screen.setMode(modeNow());
      startCountdown();
    }).catch(function () {
      if (!screen && !quiet) cannotShow();
    });
  }

  function recover() {
    stopCountdown();
    misses = 0;
    if (screen) {
      var old = screen;
      screen = null;
      old.destroy(BACK_ONLINE);
    }
    startHeartbeat();
    if (typeof window.__brenvalePanelResetApis === 'function') {
      try {
        window.__brenvalePanelResetApis();
        reloadDue = false;
        return;
      } catch (e) { /* fall back to a reload */ }
    }
    reloadUnlessUnsent();
  }

  function check() {
    if (probing || quiet) return;
    probing = true;
    stopCountdown();
    if (screen) screen.setChecking(true);
    reachable().then(function (outcome) {
      probing = false;
      if (quiet) return;
      if (outcome === 'refused') {
        // Nothing learnt from the API. The screen can only have come from the browser's
        // offline flag, so the flag decides whether it lifts.
        if (screen && navigator.onLine) {
          recover();
        } else if (screen) {
          screen.setChecking(false);
          screen.setMode(modeNow());
          startCountdown();
        }
        return;
      }
      if (outcome === 'up') {
        misses = 0;
        if (screen) recover();
        else if (reloadDue) reloadUnlessUnsent();
      } else if (!screen) {
        misses += 1;
        if (misses >= 2 || !navigator.onLine) show();
      } else {
        screen.setChecking(false);
        screen.setMode(modeNow());
        startCountdown();
      }
    });
  }

  function cancelConfirmation() {
    if (confirmTimer !== null) {
      clearTimeout(confirmTimer);
      confirmTimer = null;
    }
  }

  window.addEventListener('focus', function () {
    if (!screen) check();
  });

  document.addEventListener('securitypolicyviolation', onViolation, true);

  window.addEventListener('offline', function () {
    if (quiet) {
      quiet = false;
      startHeartbeat();
    }
    cancelConfirmation();
    confirmTimer = setTimeout(function () {
      confirmTimer = null;
      if (!navigator.onLine) show();
    }, CONFIRM_MS);
  });

  window.addEventListener('online', function () {
    cancelConfirmation();
    if (screen) check();
  });

  // The shell's word that the machine woke from sleep or its network came back: probe now
  // rather than at the next beat, once the browser too reports itself online.
  window.addEventListener('brenvale-connection-check', function () {
    if (navigator.onLine) check();
    else window.addEventListener('online', function () { check(); }, { once: true });
  });

  if (!navigator.onLine) show();
  startHeartbeat();
})();
