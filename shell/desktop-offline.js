/*
 * Brenvale connection watch, injected into every page of the main window.
 *
 * While the panel is open it probes the panel's API (<API base>/health) every 15 s and on focus.
 * Two misses in a row, one miss while the browser reports itself offline, or an "offline" event
 * that still holds 1.5 s later cover the window with the offline screen. The screen's script, the
 * animation player and the animation come from the shell over desktop_offline_kit, since nothing
 * can be fetched then. While the screen is up it retries after a 5 s countdown; once the API
 * answers, the screen goes and the panel re-fetches its APIs through window.__brenvalePanelResetApis
 * (or the page reloads when it has no such hook, or the hook throws).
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

  var kit = null;
  var screen = null;
  var probing = false;
  var misses = 0;
  var tick = null;
  var heartbeat = null;
  var confirmTimer = null;

  function invoke(command, args) {
    return new Promise(function (resolve) {
      resolve(window.__brenvaleIpc.invoke(command, args || {}));
    });
  }

  function probeUrl() {
    var config = window.__APP_CONFIG__ || {};
    var base = config.VITE_API_BASE_URL || DEFAULT_API_BASE;
    return String(base).replace(/\/+$/, '') + '/health?ping=' + Date.now();
  }

  // One probe: true on any HTTP answer, false on a network error or after the time-out.
  function reachable() {
    if (!navigator.onLine) return Promise.resolve(false);
    var controller = new AbortController();
    var timer = setTimeout(function () { controller.abort(); }, PROBE_TIMEOUT_MS);
    return new Promise(function (resolve) {
      resolve(fetch(probeUrl(), { cache: 'no-store', mode: 'no-cors', signal: controller.signal }));
    }).then(function () { return true; }, function () { return false; })
      .then(function (ok) {
        clearTimeout(timer);
        return ok;
      });
  }

  // Runs a text of the kit at global scope.
  function runText(text) {
    new Function(text)();
  }

  function loadKit() {
    if (kit) return Promise.resolve(kit);
    return invoke('desktop_offline_kit', {}).then(function (result) {
      if (typeof window.lottie === 'undefined') {
        try { runText(result.player); } catch (e) { /* the screen falls back to its static icon */ }
      }
      runText(result.ui);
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

  function show() {
    if (screen) {
      screen.setMode(modeNow());
      return;
    }
    stopHeartbeat();
    loadKit().then(function (loaded) {
      if (screen) return;
      screen = window.__brenvaleOfflineUI.mount({ animationData: loaded.animation, onRetry: check });
      screen.setMode(modeNow());
      startCountdown();
    }).catch(function () {
      location.reload();
    });
  }

  function recover() {
    stopCountdown();
    misses = 0;
    if (screen) {
      var old = screen;
      screen = null;
      old.destroy();
    }
    startHeartbeat();
    if (typeof window.__brenvalePanelResetApis === 'function') {
      try {
        window.__brenvalePanelResetApis();
        return;
      } catch (e) { /* fall back to a reload */ }
    }
    location.reload();
  }

  function check() {
    if (probing) return;
    probing = true;
    stopCountdown();
    if (screen) screen.setChecking(true);
    reachable().then(function (ok) {
      probing = false;
      if (ok) {
        misses = 0;
        if (screen) recover();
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

  window.addEventListener('offline', function () {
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

  if (!navigator.onLine) show();
  startHeartbeat();
})();
