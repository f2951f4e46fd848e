// What the demo panel does with the web platform beyond the shell's bridge: data that must
// last (a cookie, a local-storage item, an IndexedDB record), web notifications from the page
// and from its service worker (/sw.js), media that starts on its own, fullscreen, dialogs, the
// clipboard, and what a hostile page in a frame tries (opening programs in a loop, windows by
// the dozen, dialogs without end). Each is a piece of work a test hands the page (see
// `perform` in panel.js); the result is reported.
(function () {
  'use strict';

  var COOKIE = 'bv_session';
  var LOCAL_KEY = 'demo.kept';
  var DB = 'demo-db';
  var STORE = 'kept';
  var ops = window.__mockPanelOps = window.__mockPanelOps || {};
  var reportTo = null;   // panel.js hands its report function over once it runs
  var swClicks = [];

  function report(kind, data) {
    if (reportTo) reportTo(kind, data);
  }
  window.__mockPanelReporter = function (fn) { reportTo = fn; };

  function ok(value) { return { outcome: 'resolved', value: value }; }
  function failed(e) {
    return { outcome: 'rejected', error: String(e && e.message || e),
             errorName: e && e.name ? e.name : null };
  }

  // ---- data that lasts ----------------------------------------------------------------------

  function openDb() {
    return new Promise(function (resolve, reject) {
      var req = indexedDB.open(DB, 1);
      req.onupgradeneeded = function () { req.result.createObjectStore(STORE, { keyPath: 'id' }); };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error); };
    });
  }

  function inStore(mode, work) {
    return openDb().then(function (db) {
      return new Promise(function (resolve, reject) {
        var tx = db.transaction(STORE, mode);
        var result = work(tx.objectStore(STORE));
        tx.oncomplete = function () { db.close(); resolve(result && result.result); };
        tx.onerror = function () { db.close(); reject(tx.error); };
      });
    });
  }

  function cookieValue() {
    var found = document.cookie.split('; ').filter(function (c) {
      return c.indexOf(COOKIE + '=') === 0;
    })[0];
    return found ? decodeURIComponent(found.slice(COOKIE.length + 1)) : null;
  }

  // A sign-in as a panel keeps it: a cookie for a day, an item, a record.
  ops['store-set'] = function (cmd) {
    document.cookie = COOKIE + '=' + encodeURIComponent(cmd.value) +
      '; max-age=86400; path=/; SameSite=Lax';
    localStorage.setItem(LOCAL_KEY, cmd.value);
    return inStore('readwrite', function (store) { store.put({ id: 1, value: cmd.value }); })
      .then(function () { return ok('stored'); }, failed);
  };

  ops['store-get'] = function () {
    return inStore('readonly', function (store) { return store.get(1); }).then(function (rec) {
      return ok({ cookie: cookieValue(), local: localStorage.getItem(LOCAL_KEY),
                  idb: rec ? rec.value : null });
    }, failed);
  };

  // "Refresh all", as the floating button and the tray's entry start it.
  ops['refresh-all'] = function () {
    if (typeof window.__brenvaleDesktopRefresh !== 'function') {
      return Promise.resolve({ outcome: 'no-refresh' });
    }
    setTimeout(function () { window.__brenvaleDesktopRefresh(); }, 50);
    return Promise.resolve(ok('refreshing'));
  };

  // ---- notifications ------------------------------------------------------------------------

  ops['notification-facts'] = function () {
    var facts = { permission: typeof Notification === 'function' ? Notification.permission : 'none' };
    if (!navigator.permissions) return Promise.resolve(ok(facts));
    return navigator.permissions.query({ name: 'notifications' }).then(function (status) {
      facts.query = status.state;
      return ok(facts);
    }, function (e) {
      facts.query = 'error: ' + e;
      return ok(facts);
    });
  };

  // What navigator.permissions.query() answers for each name.
  ops['permission-query'] = function (cmd) {
    var answers = {};
    return Promise.all((cmd.names || []).map(function (name) {
      return navigator.permissions.query({ name: name }).then(function (status) {
        answers[name] = status.state;
      }, function (e) {
        answers[name] = 'error: ' + (e && e.name);
      });
    })).then(function () { return ok(answers); });
  };

  ops['notification-request'] = function () {
    if (typeof Notification !== 'function') return Promise.resolve(ok({ answer: 'none' }));
    return Notification.requestPermission().then(function (answer) {
      return ok({ answer: answer, permission: Notification.permission });
    }, failed);
  };

  ops['page-notify'] = function (cmd) {
    try {
      var n = new Notification(cmd.title, { body: cmd.body });
      n.onclick = function () { report('page-notification-click', { title: cmd.title }); };
      n.onshow = function () { report('page-notification-show', { title: cmd.title }); };
      return Promise.resolve(ok('created'));
    } catch (e) {
      return Promise.resolve(failed(e));
    }
  };

  function registration() {
    if (!('serviceWorker' in navigator)) return Promise.reject(new Error('no service workers'));
    return navigator.serviceWorker.register('/sw.js').then(function () {
      return navigator.serviceWorker.ready;
    });
  }

  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('message', function (e) {
      var data = e.data || {};
      if (data.type === 'notificationclick') {
        swClicks.push(data);
        report('sw-notification-click', { title: data.title, route: data.route });
      }
    });
  }

  ops['sw-register'] = function () {
    return registration().then(function (reg) {
      return ok({ scope: reg.scope, active: !!reg.active });
    }, failed);
  };

  // The way modern chat apps notify: through the service worker's registration.
  ops['sw-notify'] = function (cmd) {
    return registration().then(function (reg) {
      var options = { body: cmd.body, data: { route: cmd.route || null } };
      var shown = cmd.fromWorker
        ? new Promise(function (resolve, reject) {
            var channel = new MessageChannel();
            channel.port1.onmessage = function (e) {
              if (e.data && e.data.ok) resolve();
              else reject(new Error(e.data ? e.data.error : 'no answer'));
            };
            reg.active.postMessage({ type: 'notify', title: cmd.title, options: options },
                                   [channel.port2]);
          })
        : reg.showNotification(cmd.title, options);
      return shown.then(function () {
        return reg.getNotifications ? reg.getNotifications() : [];
      }).then(function (list) { return ok({ shown: true, listed: list.length }); });
    }).catch(failed);
  };

  // A flood of them, all asked for at once (as a chat that catches up after a reconnect): each
  // through the registration, none waited for before the next. Answers the tally of outcomes.
  ops['sw-flood'] = function (cmd) {
    return registration().then(function (reg) {
      var started = Date.now();
      var calls = [];
      for (var i = 0; i < cmd.count; i++) {
        calls.push(reg.showNotification(cmd.title + ' #' + i, { body: '' }).then(
          function () { return 'shown'; },
          function (e) { return 'failed: ' + (e && e.name); }));
      }
      return Promise.all(calls).then(function (outcomes) {
        var tally = {};
        outcomes.forEach(function (o) { tally[o] = (tally[o] || 0) + 1; });
        return ok({ outcomes: tally, ms: Date.now() - started });
      });
    }).catch(failed);
  };

  // ---- the badge and printing ---------------------------------------------------------------

  // What the page has of the web's badging call and print(), as scripts see them.
  ops['web-calls'] = function () {
    var set = navigator.setAppBadge;
    return Promise.resolve(ok({
      setAppBadge: typeof set,
      clearAppBadge: typeof navigator.clearAppBadge,
      inNavigator: 'setAppBadge' in navigator,
      length: typeof set === 'function' ? set.length : null,
      printOwn: Object.prototype.hasOwnProperty.call(window, 'print')
    }));
  };

  // navigator.setAppBadge(...args), or clearAppBadge() when `clear`; `elsewhere` calls it on
  // another object than navigator.
  ops['app-badge'] = function (cmd) {
    var method = cmd.clear ? navigator.clearAppBadge : navigator.setAppBadge;
    if (typeof method !== 'function') return Promise.resolve({ outcome: 'absent' });
    var args = (cmd.args || []).map(function (a) {
      return a && a.special === 'undefined' ? undefined : a && a.special === 'NaN' ? NaN : a;
    });
    return Promise.resolve().then(function () {
      return method.apply(cmd.elsewhere ? {} : navigator, args);
    }).then(function (value) {
      return ok(value === undefined ? 'undefined' : value);
    }, failed);
  };

  // window.print(), which returns before the dialog is closed.
  ops['print'] = function () {
    window.print();
    return Promise.resolve(ok('asked'));
  };

  // ---- media and fullscreen -----------------------------------------------------------------

  // An <audio autoplay> with sound, as a ring of an incoming call.
  ops['autoplay'] = function (cmd) {
    var audio = document.createElement('audio');
    audio.src = cmd.src || '/tone.wav';
    audio.autoplay = true;
    audio.loop = true;
    audio.volume = 1;
    document.body.appendChild(audio);
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { done(false); }, cmd.waitMs || 5000);
      function done(playing) {
        clearTimeout(timer);
        var facts = { playing: playing, paused: audio.paused, muted: audio.muted,
                      time: audio.currentTime, visibility: document.visibilityState,
                      error: audio.error ? audio.error.code : null };
        if (!cmd.keep) audio.remove();
        resolve(ok(facts));
      }
      audio.addEventListener('playing', function () {
        // Time must move: the engine really plays it.
        var start = audio.currentTime;
        setTimeout(function () { done(audio.currentTime > start && !audio.paused); }, 700);
      }, { once: true });
    });
  };

  ops['play'] = function (cmd) {
    var audio = new Audio(cmd.src || '/tone.wav');
    return audio.play().then(function () {
      audio.pause();
      return ok('playing');
    }, failed);
  };

  // ---- dialogs, the clipboard, and what a stranger in a frame tries -------------------------

  function openDialog(kind, text) {
    var started = Date.now();
    var answer = kind === 'confirm' ? window.confirm(text)
      : kind === 'prompt' ? window.prompt(text, 'typed default') : window.alert(text);
    return { dialog: kind, answer: answer === undefined ? null : answer, ms: Date.now() - started };
  }

  ops['dialog'] = function (cmd) {
    var shown = openDialog(cmd.kind || 'alert', cmd.text || 'Hello from ' + location.origin);
    report('dialog-answered', shown);
    return Promise.resolve(ok(shown));
  };

  // A dialog every `everyMs`, for ever (or `count` times), each answer reported.
  ops['dialog-loop'] = function (cmd) {
    var n = 0;
    function next() {
      n += 1;
      var shown = openDialog(cmd.kind || 'alert', (cmd.text || 'Dialog') + ' #' + n);
      shown.n = n;
      report('dialog-answered', shown);
      if (!cmd.count || n < cmd.count) setTimeout(next, cmd.everyMs || 100);
    }
    setTimeout(next, 0);
    return Promise.resolve(ok('looping'));
  };

  ops['clipboard-read'] = function () {
    if (!navigator.clipboard) return Promise.resolve(failed(new Error('no clipboard API')));
    return navigator.clipboard.readText().then(function (text) {
      return ok({ text: text });
    }, failed);
  };

  // Sends this frame (or page) to `scheme`:N every `everyMs` for `forMs`.
  ops['scheme-loop'] = function (cmd) {
    var n = 0;
    var started = Date.now();
    var timer = setInterval(function () {
      if (Date.now() - started >= cmd.forMs) {
        clearInterval(timer);
        report('scheme-loop-done', { tries: n });
        return;
      }
      n += 1;
      location.href = cmd.scheme + ':frame-' + n;
    }, cmd.everyMs || 100);
    return Promise.resolve(ok('looping'));
  };

  // window.open `count` times at once (run inside a click with on-click, as one gesture).
  ops['open-many'] = function (cmd) {
    for (var i = 0; i < cmd.count; i++) window.open(cmd.url + (cmd.url.indexOf('?') < 0 ? '?' : '&') + 'n=' + i);
    return Promise.resolve(ok('opened'));
  };

  document.addEventListener('fullscreenchange', function () {
    report('fullscreen', { element: document.fullscreenElement ? document.fullscreenElement.tagName : null });
  });

  // Runs inside a real click on the page: the engine lets fullscreen start only from one.
  ops['fullscreen-on-click'] = function () {
    document.addEventListener('click', function () {
      document.documentElement.requestFullscreen().catch(function (e) {
        report('fullscreen-refused', failed(e));
      });
    }, { once: true, capture: true });
    return Promise.resolve(ok('armed'));
  };
})();
