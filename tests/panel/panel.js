// The demo panel's script, shared by the panel page (index.html) and the embedded page
// (frame.html). It calls the desktop shell's bridge, shows what came back and reports every
// result, rejection and event to the server it came from (POST /__report), so that a test
// sees what the page saw. Tests can also hand the page work through GET /__next.
(function () {
  'use strict';

  var ROLE = window.top === window ? 'main' : 'frame';
  var PAGE_ID = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 8);
  var CALL_TIMEOUT_MS = 10000;
  var OPEN_ROUTE = 'desktop://open-route';
  // The engine may hold a request of the page's for good when the window refuses a
  // navigation the page asked for (as the shell refuses every address outside the panel), the
  // more often the busier the machine. So no request of the page's waits for ever: a report or
  // a check gets REQUEST_GIVE_UP_MS before it is made again, and the work a page asks the
  // server for comes in long polls of POLL_WAIT_S, each given POLL_WAIT_S plus
  // REQUEST_GIVE_UP_MS (the server hands work out again to a page that never reported on it).
  var REQUEST_GIVE_UP_MS = 5000;
  var POLL_WAIT_S = 5;

  var opts = readOptions();
  var pseq = 0;
  var performed = {};   // command id -> the result reported for it
  var sending = Promise.resolve();
  var ticks = 0;
  var resets = 0;
  var unlisteners = {};
  var lastOp = null;

  // ---- options: from the server (tests) and from the page's own URL (people) ----------

  function readOptions() {
    var merged = {};
    var fromServer = window.__mockPanelOptions || {};
    Object.keys(fromServer).forEach(function (k) { merged[k] = fromServer[k]; });
    // The shell appends "/" to the panel URL it is given, so "?autotest=1" may arrive as
    // "?autotest=1/" and "#autotest" as "#autotest/".
    var params = new URLSearchParams(location.search);
    function on(name) { return params.has(name) && !/^(0|false)\b/.test(params.get(name)); }
    if (on('autotest') || /^#autotest\b/.test(location.hash)) merged.autotest = true;
    if (on('reset')) merged.reset = true;
    if (on('back')) merged.back = true;
    if (params.getAll('frame').length) {
      merged.frames = params.getAll('frame').map(function (url) { return url.replace(/\/$/, ''); });
    }
    return merged;
  }

  // ---- reporting ----------------------------------------------------------------------

  function report(kind, data) {
    var record = {
      kind: kind,
      role: ROLE,
      page: PAGE_ID,
      pseq: ++pseq,
      href: location.href,
      now: Math.round(performance.now())
    };
    Object.keys(data || {}).forEach(function (k) { record[k] = data[k]; });
    var body;
    try {
      body = JSON.stringify(record);
    } catch (e) {
      body = JSON.stringify({ kind: kind, role: ROLE, page: PAGE_ID, pseq: record.pseq,
                              unserialisable: String(e) });
    }
    // One at a time, so the server receives them in the order the page made them. The first
    // try outlives the page (keepalive), for the last reports of a page that is going away;
    // the engine holds such a request for good once a navigation is refused, so a report
    // sent again goes without it, and the server keeps one of each (by its page and pseq).
    sending = sending.then(function () {
      return untilThrough(function (signal, attempt) {
        return fetch(location.origin + '/__report', {
          method: 'POST',
          headers: { 'Content-Type': 'text/plain' },
          body: body,
          keepalive: attempt === 0 && body.length < 60000,
          signal: signal
        });
      }, 3).catch(function () {});
    });
    return sending;
  }

  // `request(signal, attempt)` made again until it gets through (each try given up after
  // `limitMs`, REQUEST_GIVE_UP_MS unless given), at most `tries` times when given; rejects
  // after the last.
  function untilThrough(request, tries, limitMs, attempt) {
    var controller = new AbortController();
    var timer;
    // A held request is given up on here whether or not the engine ends it on the abort.
    var givenUp = new Promise(function (resolve, reject) {
      timer = setTimeout(function () {
        controller.abort();
        reject(new Error('given up after ' + (limitMs || REQUEST_GIVE_UP_MS) + ' ms'));
      }, limitMs || REQUEST_GIVE_UP_MS);
    });
    attempt = attempt || 0;
    return Promise.race([request(controller.signal, attempt), givenUp]).then(function (response) {
      clearTimeout(timer);
      return response;
    }, function (error) {
      clearTimeout(timer);
      if (tries === 1) throw error;
      return untilThrough(request, tries ? tries - 1 : 0, limitMs, attempt + 1);
    });
  }

  function presence(value) {
    return value === undefined ? 'undefined' : value;
  }

  function pageFacts() {
    var nav = performance.getEntriesByType ? performance.getEntriesByType('navigation')[0] : null;
    return {
      top: window.top === window,
      origin: location.origin,
      historyLength: history.length,
      navigationType: nav ? nav.type : null,
      visibility: document.visibilityState,
      refresh: typeof window.__brenvaleDesktopRefresh,
      offlineWatch: presence(window.__brenvaleOfflineWatch),
      ipc: typeof window.__brenvaleIpc,
      ipcInvoke: window.__brenvaleIpc ? typeof window.__brenvaleIpc.invoke : 'undefined',
      ipcListen: window.__brenvaleIpc ? typeof window.__brenvaleIpc.listen : 'undefined',
      appConfig: window.__APP_CONFIG__ || null,
      resetHook: typeof window.__brenvalePanelResetApis,
      referrer: document.referrer,
      opener: !!window.opener,
      title: document.title,
      online: navigator.onLine,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      notification: typeof Notification === 'function' ? Notification.permission : 'none'
    };
  }

  // ---- the shell's covers: the offline screen and the refresh overlay ---------------------

  function rectOf(el) {
    if (!el) return null;
    var r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  }

  function textOf(root, selector) {
    var el = root && root.querySelector(selector);
    return el ? el.textContent : null;
  }

  // What the page shows of the shell's own elements, as a test needs to know it.
  function coverFacts() {
    var root = $('bvo-root');
    var offline = null;
    if (root) {
      var anim = root.querySelector('.bvo-anim');
      var svg = anim && anim.querySelector('svg');
      var btn = root.querySelector('.bvo-btn');
      var player = window.lottie && typeof window.lottie.getRegisteredAnimations === 'function'
        ? window.lottie.getRegisteredAnimations() : [];
      offline = {
        title: textOf(root, '.bvo-title'),
        text: textOf(root, '.bvo-text'),
        status: textOf(root, '.bvo-status-text'),
        button: btn ? btn.textContent : null,
        buttonDisabled: btn ? btn.disabled : null,
        buttonBusy: btn ? btn.getAttribute('aria-busy') === 'true' : null,
        buttonRect: rectOf(btn),
        buttonFocused: !!btn && document.activeElement === btn,
        live: textOf(root, '.bvo-live'),
        scrollTop: root.scrollTop,
        anim: rectOf(anim),
        // The static icon is one svg with the inline margins; the player draws its own svg.
        staticIcon: !!(svg && /margin:\s*55px/.test(svg.getAttribute('style') || '')),
        svgCount: anim ? anim.querySelectorAll('svg').length : 0,
        frames: player.map(function (a) { return a.currentFrame; })
      };
    }
    var overlay = $('brenvale-refresh-overlay');
    var button = $('brenvale-refresh-btn');
    var question = $('brenvale-refresh-confirm');
    var active = document.activeElement;
    var inert = Array.prototype.filter.call(document.body.children, function (el) {
      return el.hasAttribute('inert');
    }).map(function (el) { return el.id || el.tagName.toLowerCase(); });
    function media(query) { return window.matchMedia(query).matches; }
    return {
      focused: active && active !== document.body
        ? { id: active.id || null, value: 'value' in active ? active.value : null,
            className: typeof active.className === 'string' ? active.className : null,
            text: active.textContent } : null,
      question: question ? { text: question.textContent } : null,
      // What each field with an id holds, whether or not it has the focus.
      fields: Array.prototype.reduce.call(document.querySelectorAll('input[id], textarea[id]'),
        function (all, field) { all[field.id] = field.value; return all; }, {}),
      inert: inert,
      reducedMotion: media('(prefers-reduced-motion: reduce)'),
      dark: media('(prefers-color-scheme: dark)'),
      offline: offline,
      overlay: overlay ? { text: overlay.textContent, rect: rectOf(overlay) } : null,
      refreshButton: button ? { rect: rectOf(button), title: button.title } : null,
      online: navigator.onLine,
      innerWidth: window.innerWidth,
      innerHeight: window.innerHeight,
      at: Date.now()
    };
  }

  // Reports each cover as it comes and goes, with the wall-clock time.
  function watchCovers() {
    var seen = { 'bvo-root': false, 'brenvale-refresh-overlay': false, 'brenvale-refresh-confirm': false };
    function look() {
      Object.keys(seen).forEach(function (id) {
        var present = !!$(id);
        if (present !== seen[id]) {
          seen[id] = present;
          report('cover', { id: id, present: present, at: Date.now(), online: navigator.onLine });
        }
      });
    }
    new MutationObserver(look).observe(document.body, { childList: true });
    look();
  }

  // ---- the bridge -----------------------------------------------------------------------

  function withTimeout(promise, ms) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () {
        resolve({ outcome: 'timeout' });
      }, ms || CALL_TIMEOUT_MS);
      promise.then(function (v) { clearTimeout(timer); resolve(v); });
    });
  }

  function describeError(e) {
    if (typeof e === 'string') return { error: e, errorType: 'string' };
    return { error: e && e.message !== undefined ? String(e.message) : String(e),
             errorType: e === null ? 'null' : typeof e };
  }

  function ipc() {
    var bridge = window.__brenvaleIpc;
    return bridge && typeof bridge.invoke === 'function' ? bridge : null;
  }

  // Calls a command through the shell's page-side bridge.
  function invoke(command, args, timeoutMs) {
    var bridge = ipc();
    if (!bridge) return Promise.resolve({ outcome: 'no-bridge' });
    return withTimeout(Promise.resolve().then(function () {
      return bridge.invoke(command, args);
    }).then(function (value) {
      return { outcome: 'resolved', value: value, type: value === null ? 'null' : typeof value };
    }, function (e) {
      var r = describeError(e);
      r.outcome = 'rejected';
      return r;
    }), timeoutMs);
  }

  // Hands a call to the bridge's relay the way any script in any frame could, without the
  // page-side bridge: the arguments as JSON, or `body` as it is (text that need not be JSON at
  // all). The answer is {outcome: 'reply', resolved, text} with the result or the refusal as
  // JSON text, 'unreachable' where no relay took the call, or 'failed' with the road's error.
  var rawCalls = 0;
  function raw(command, args, body, timeoutMs) {
    var id = 'raw' + (++rawCalls);
    var name = String(command);
    var text = typeof body === 'string' ? body : JSON.stringify(args === undefined ? {} : args);
    return withTimeout(new Promise(function (resolve) {
      function reply(event) {
        var detail = event.detail;
        if (typeof detail !== 'string' || detail.indexOf(id + ':') !== 0) return;
        document.removeEventListener('brenvale-ipc-reply', reply);
        var kind = detail.charAt(id.length + 1);
        var answer = detail.slice(id.length + 2);
        if (kind === 'x') resolve({ outcome: 'failed', error: answer });
        else resolve({ outcome: 'reply', resolved: kind === 'r', text: answer });
      }
      document.addEventListener('brenvale-ipc-reply', reply);
      var request = new CustomEvent('brenvale-ipc-request', {
        cancelable: true,
        detail: id + ':' + name.length + ':' + name + text
      });
      if (document.dispatchEvent(request)) {
        document.removeEventListener('brenvale-ipc-reply', reply);
        resolve({ outcome: 'unreachable' });
      }
    }), timeoutMs);
  }

  // The arguments a test asked for, grown where it said so: `pad` {at: "a.b", bytes: N}
  // puts a string of N letters at that member, `numbered` "a.b" appends " #i" to the
  // string there (i counts the calls of a burst). The test's own `args` stay as they came.
  function shapeArgs(cmd, i) {
    var args = cmd.args === undefined ? {} : JSON.parse(JSON.stringify(cmd.args));
    function put(path, change) {
      var keys = String(path).split('.');
      var at = args;
      keys.slice(0, -1).forEach(function (k) {
        if (!at[k] || typeof at[k] !== 'object') at[k] = {};
        at = at[k];
      });
      var last = keys[keys.length - 1];
      at[last] = change(at[last]);
    }
    if (cmd.pad) put(cmd.pad.at, function () { return 'x'.repeat(cmd.pad.bytes); });
    if (cmd.numbered && i !== undefined) {
      put(cmd.numbered, function (v) { return String(v === undefined ? '' : v) + ' #' + i; });
    }
    return args;
  }

  // `count` calls of one command at once, none waiting for another. Reports when all are
  // made ("burst-started"), then how they settled, tallied, and how many settled before a
  // call made earlier (each call is known by the index it was made with).
  function burst(cmd) {
    var count = cmd.count || 0;
    var timeoutMs = cmd.timeoutMs || 120000;
    var settled = [];
    var outcomes = {};
    var values = {};
    var errors = {};
    function tally(table, key) { table[key] = (table[key] || 0) + 1; }
    var started = performance.now();
    var calls = [];
    for (var i = 0; i < count; i++) {
      calls.push(invoke(cmd.command, shapeArgs(cmd, i), timeoutMs).then((function (index) {
        return function (r) {
          settled.push(index);
          tally(outcomes, r.outcome);
          if (r.outcome === 'resolved') tally(values, JSON.stringify(r.value));
          if (r.outcome === 'rejected') tally(errors, String(r.error));
        };
      })(i)));
    }
    report('burst-started', { command: cmd.command, count: count });
    return Promise.all(calls).then(function () {
      var outOfOrder = 0;
      for (var k = 1; k < settled.length; k++) if (settled[k] < settled[k - 1]) outOfOrder += 1;
      var seen = {};
      settled.forEach(function (index) { seen[index] = true; });
      var summary = { count: count, settled: settled.length,
                      distinct: Object.keys(seen).length, outOfOrder: outOfOrder,
                      outcomes: outcomes, values: values, errors: errors,
                      ms: Math.round(performance.now() - started) };
      log('burst ' + cmd.command + ' ×' + count, { outcome: 'resolved' }, short(outcomes));
      return { outcome: 'resolved', value: summary };
    });
  }

  function listen(event) {
    var bridge = window.__brenvaleIpc;
    if (!bridge || typeof bridge.listen !== 'function') {
      return Promise.resolve({ outcome: 'no-bridge' });
    }
    return withTimeout(Promise.resolve().then(function () {
      return bridge.listen(event, function (message) {
        onEvent(event, message);
      });
    }).then(function (unlisten) {
      if (typeof unlisten === 'function') unlisteners[event] = unlisten;
      return { outcome: 'resolved', type: typeof unlisten };
    }, function (e) {
      var r = describeError(e);
      r.outcome = 'rejected';
      return r;
    }));
  }

  function unlisten(event) {
    var stop = unlisteners[event];
    if (!stop) return Promise.resolve({ outcome: 'not-listening' });
    delete unlisteners[event];
    return withTimeout(Promise.resolve().then(function () { return stop(); }).then(function (v) {
      return { outcome: 'resolved', type: v === null ? 'null' : typeof v };
    }, function (e) {
      var r = describeError(e);
      r.outcome = 'rejected';
      return r;
    }));
  }

  // ---- what the page shows ----------------------------------------------------------------

  function $(id) { return document.getElementById(id); }

  function setText(id, text) {
    var el = $(id);
    if (el) el.textContent = text;
  }

  function short(value) {
    var text;
    try { text = JSON.stringify(value); } catch (e) { text = String(value); }
    if (text === undefined) text = String(value);
    return text.length > 160 ? text.slice(0, 157) + '…' : text;
  }

  function bytes(text) {
    return typeof text === 'string' ? new TextEncoder().encode(text).length : 0;
  }

  function summary(command, r) {
    if (r.outcome === 'resolved' && command === 'desktop_offline_kit' && r.value) {
      var kit = r.value;
      return 'player ' + bytes(kit.player) + ' B · ui ' + bytes(kit.ui) + ' B · animation ' +
        bytes(kit.animation) + ' B';
    }
    if (r.outcome === 'resolved') return short(r.value);
    if (r.outcome === 'rejected') return short(r.error);
    if (r.outcome === 'reply') return (r.resolved ? 'resolved ' : 'refused ') + short(r.text);
    if (r.outcome === 'no-bridge') return 'no bridge in this page';
    return r.outcome + (r.error ? ': ' + r.error : '');
  }

  function log(label, r, text) {
    var list = $('log');
    if (!list) return;
    var li = document.createElement('li');
    var ok = r.outcome === 'resolved';
    li.className = ok ? 'ok' : 'bad';
    var tag = document.createElement('span');
    tag.className = 'tag';
    tag.textContent = ok ? 'resolved' : r.outcome;
    var name = document.createElement('code');
    name.textContent = label;
    var out = document.createElement('span');
    out.className = 'out';
    out.textContent = text;
    li.appendChild(tag);
    li.appendChild(name);
    li.appendChild(out);
    list.insertBefore(li, list.firstChild);
    while (list.children.length > 60) list.removeChild(list.lastChild);
  }

  function onEvent(event, message) {
    var payload = message && typeof message === 'object' && 'payload' in message
      ? message.payload : message;
    report('event', { event: event, message: message });
    var list = $('events');
    if (list) {
      var li = document.createElement('li');
      li.textContent = new Date().toLocaleTimeString() + '  ' + event + '  ' + short(payload);
      list.insertBefore(li, list.firstChild);
    }
    if (event === OPEN_ROUTE && payload && typeof payload === 'object') {
      setText('route', payload.route === null || payload.route === undefined
        ? '(none)' : String(payload.route));
    }
  }

  // Runs one call, shows it and reports it. `how` is "invoke" or "raw"; a test's command
  // (`cmd`) may grow the arguments (see shapeArgs), give a raw body or a longer timeout.
  function call(command, args, how, cmd) {
    var sent = cmd && (cmd.pad || cmd.numbered) ? shapeArgs(cmd) : args;
    var timeoutMs = cmd && cmd.timeoutMs;
    var run = how === 'raw'
      ? raw(command, sent, cmd && cmd.body, timeoutMs) : invoke(command, sent, timeoutMs);
    return run.then(function (r) {
      log((how === 'raw' ? 'raw ' : '') + command + ' ' + short(args), r, summary(command, r));
      return r;
    });
  }

  // ---- work handed over by tests ----------------------------------------------------------

  function perform(cmd) {
    switch (cmd.op) {
      case 'invoke':
      case 'raw':
        return call(cmd.command, cmd.args, cmd.op, cmd);
      case 'burst':
        return burst(cmd);
      case 'listen':
        return listen(cmd.event || OPEN_ROUTE);
      case 'unlisten':
        return unlisten(cmd.event || OPEN_ROUTE);
      case 'facts':
        return Promise.resolve({ outcome: 'resolved', value: pageFacts() });
      case 'dom':
        return Promise.resolve({ outcome: 'resolved', value: coverFacts() });
      case 'reload':
        setTimeout(function () { location.reload(); }, 50);
        return Promise.resolve({ outcome: 'resolved', value: 'reloading' });
      case 'navigate':
        setTimeout(function () { location.href = cmd.url; }, 50);
        return Promise.resolve({ outcome: 'resolved', value: 'navigating' });
      case 'back':
        setTimeout(function () { history.back(); }, 50);
        return Promise.resolve({ outcome: 'resolved', value: 'going back' });
      // Ways of asking the window to go somewhere else; the page keeps taking work, as it
      // stays when the window refuses to go.
      case 'leave':
        setTimeout(function () { location.href = cmd.url; }, 50);
        return Promise.resolve({ outcome: 'resolved', value: 'leaving' });
      case 'link':
        return clickLink(cmd);
      case 'form':
        return submitForm(cmd);
      case 'open': {
        var openIt = function () {
          if (cmd.features) window.open(cmd.url, cmd.name || '_blank', cmd.features);
          else window.open(cmd.url);
        };
        if (cmd.now) openIt();
        else setTimeout(openIt, 50);
        return Promise.resolve({ outcome: 'resolved', value: 'opening' });
      }
      // A popup's answer to the page that opened it, and its own end.
      case 'post-opener':
        if (!window.opener) return Promise.resolve({ outcome: 'no-opener' });
        window.opener.postMessage(cmd.message, cmd.targetOrigin || '*');
        return Promise.resolve({ outcome: 'resolved', value: 'posted' });
      // A popup sending the window that opened it elsewhere.
      case 'opener-navigate':
        if (!window.opener) return Promise.resolve({ outcome: 'no-opener' });
        window.opener.location.href = cmd.url;
        return Promise.resolve({ outcome: 'resolved', value: 'sent' });
      case 'close':
        setTimeout(function () { window.close(); }, 50);
        return Promise.resolve({ outcome: 'resolved', value: 'closing' });
      // `then` runs inside the next real click on the page, as a user's own action.
      case 'on-click':
        document.addEventListener('click', function () {
          perform(Object.assign({ now: true }, cmd.then)).then(function (r) {
            report('clicked-work', { op: cmd.then.op, result: r });
          });
        }, { once: true, capture: true });
        return Promise.resolve({ outcome: 'resolved', value: 'armed' });
      case 'top-on-click':
        document.addEventListener('click', function () { top.location.href = cmd.url; },
                                  { once: true });
        return Promise.resolve({ outcome: 'resolved', value: 'armed' });
      case 'blob-download':
        return clickLink({ url: URL.createObjectURL(new Blob([cmd.text])), download: cmd.name });
      case 'frame-rects':
        return Promise.resolve({ outcome: 'resolved', value: frameRects() });
      case 'playground':
        return Promise.resolve({ outcome: 'resolved', value: playground(cmd) });
      case 'focus': {
        // Focuses a field and selects its text, so that typing replaces it.
        var field = $(cmd.field);
        if (!field) return Promise.resolve({ outcome: 'no-such-element' });
        field.focus();
        if (typeof field.select === 'function') field.select();
        return Promise.resolve({ outcome: 'resolved', value: document.activeElement === field });
      }
      default: {
        // The page's web-platform work (web-features.js).
        var extra = window.__mockPanelOps && window.__mockPanelOps[cmd.op];
        return extra ? extra(cmd) : Promise.resolve({ outcome: 'unknown-op' });
      }
    }
  }

  function clickLink(cmd) {
    var a = document.createElement('a');
    a.href = cmd.url;
    a.textContent = cmd.url;
    if (cmd.target) a.target = cmd.target;
    if (cmd.download !== undefined) a.download = cmd.download;
    document.body.appendChild(a);
    if (cmd.now) a.click();
    else setTimeout(function () { a.click(); }, 50);
    return Promise.resolve({ outcome: 'resolved', value: 'clicked' });
  }

  function submitForm(cmd) {
    var form = document.createElement('form');
    form.action = cmd.url;
    form.method = cmd.method || 'post';
    var field = document.createElement('input');
    field.name = 'q';
    field.value = 'from the panel';
    form.appendChild(field);
    document.body.appendChild(form);
    setTimeout(function () { form.submit(); }, 50);
    return Promise.resolve({ outcome: 'resolved', value: 'submitted' });
  }

  // Where each embedded page sits in the window's viewport, for a real click on it.
  function frameRects() {
    return Array.prototype.map.call(document.querySelectorAll('iframe'), function (f) {
      f.scrollIntoView({ block: 'center' });
      var r = f.getBoundingClientRect();
      return { src: f.src, left: r.left, top: r.top, width: r.width, height: r.height,
               screenX: window.screenX, screenY: window.screenY };
    });
  }

  // What a user works with besides the bridge: a composer, a link out, a picture and a drop
  // zone, placed at the top of the page; answers where each one is (CSS pixels of the
  // viewport) and how far the page is zoomed.
  function playground(cmd) {
    var box = $('playground');
    if (!box) {
      box = document.createElement('section');
      box.id = 'playground';
      box.className = 'card wide';
      box.innerHTML =
        '<h2>Playground</h2>' +
        '<textarea id="composer" rows="2" spellcheck="true"></textarea>' +
        '<p><a id="link-out" href="https://example.org/help">Help centre</a></p>' +
        '<img id="picture" src="/picture.svg" alt="picture" width="96" height="48">' +
        '<div id="drop-zone" class="drop-zone">Drop files here</div>';
      document.body.insertBefore(box, document.body.firstChild);
      var zone = $('drop-zone');
      zone.addEventListener('dragover', function (e) { e.preventDefault(); });
      zone.addEventListener('drop', function (e) {
        e.preventDefault();
        var files = Array.prototype.map.call(e.dataTransfer.files, function (f) {
          return { name: f.name, size: f.size };
        });
        report('drop', { files: files, types: Array.prototype.slice.call(e.dataTransfer.types),
                         uris: e.dataTransfer.getData('text/uri-list') });
      });
    }
    if (cmd.text !== undefined) $('composer').value = cmd.text;
    window.scrollTo(0, 0);
    var out = { devicePixelRatio: window.devicePixelRatio, innerWidth: window.innerWidth };
    ['composer', 'link-out', 'picture', 'drop-zone'].forEach(function (id) {
      out[id] = rectOf($(id));
    });
    return out;
  }

  // A check that the page's requests get through again: the navigation it asked for has
  // been decided (refused, as the page is still here).
  function requestsGetThrough() {
    return untilThrough(function (signal) {
      return fetch(location.origin + '/__alive', { cache: 'no-store', signal: signal });
    });
  }

  function poll() {
    untilThrough(function (signal) {
      return fetch(location.origin + '/__next?role=' + ROLE + '&page=' + PAGE_ID +
                   '&wait=' + POLL_WAIT_S, { cache: 'no-store', signal: signal })
        .then(function (response) { return response.json(); });
    }, 0, POLL_WAIT_S * 1000 + REQUEST_GIVE_UP_MS)
      .then(function (answer) {
        var cmd = answer && answer.command;
        if (!cmd) return null;
        lastOp = cmd.op;
        // Work handed out again because its result was lost on the way: reported again.
        if (performed[cmd.id]) return report('result', performed[cmd.id]);
        return perform(cmd).then(function (r) {
          var rec = { id: cmd.id, op: cmd.op, command: cmd.command, args: cmd.args };
          Object.keys(r).forEach(function (k) { rec[k] = r[k]; });
          performed[cmd.id] = rec;
          return report('result', rec);
        });
      })
      .then(function (rec) {
        // A page on its way out asks for no more work; one that went back may still be here.
        var op = rec === null ? null : lastOp;
        if (op === 'reload' || op === 'navigate' || op === 'refresh-all') return;
        // A page that asked the window to go elsewhere (or back) asks for more work once the
        // window has decided, which its requests getting through again tell.
        var leaving = op === 'leave' || op === 'link' || op === 'form' || op === 'open' ||
                      op === 'back';
        if (!leaving) return poll();
        // The navigation starts a moment after the work is reported (see `perform`).
        setTimeout(function () { requestsGetThrough().then(poll); }, 100);
      }, function () { setTimeout(poll, 1000); });
  }

  // ---- the automatic run (?autotest=1) ------------------------------------------------------

  var AUTOTEST = [
    ['desktop_info', {}],
    ['desktop_target', {}],
    ['desktop_offline_kit', {}],
    ['desktop_set_unread', { count: 3 }],
    ['desktop_set_unread', { count: '3' }],
    ['desktop_notify', { payload: { title: 'Demo panel', body: 'Autotest notification',
                                    route: '/mail/inbox', urgent: false } }],
    ['desktop_notify', { payload: { body: 'no title' } }],
    ['desktop_set_autostart', { enabled: 'true' }],
    ['desktop_bridge_ready', {}],
    ['desktop_set_unread', { count: 0 }]
  ];

  function autotest() {
    var steps = Array.isArray(opts.script) ? opts.script : AUTOTEST.map(function (s) {
      return { command: s[0], args: s[1] };
    });
    return steps.reduce(function (prev, step, i) {
      return prev.then(function () {
        return call(step.command, step.args, step.how || 'invoke').then(function (r) {
          var rec = { step: i, command: step.command, args: step.args, how: step.how || 'invoke' };
          Object.keys(r).forEach(function (k) { rec[k] = r[k]; });
          return report('autotest', rec);
        });
      });
    }, Promise.resolve()).then(function () {
      return report('autotest-done', { steps: steps.length });
    });
  }

  // ---- the buttons of the panel page ------------------------------------------------------

  function bind(id, fn) {
    var el = $(id);
    if (el) el.addEventListener('click', fn);
  }

  function value(id) { return $(id) ? $(id).value : ''; }

  function reportCall(command, args) {
    return call(command, args, 'invoke').then(function (r) {
      var rec = { command: command, args: args, how: 'button' };
      Object.keys(r).forEach(function (k) { rec[k] = r[k]; });
      report('button', rec);
      return r;
    });
  }

  function showInfo(info) {
    setText('info', 'version ' + info.version + ' · ' + info.platform);
    setText('target', String(info.target));
    setText('autostart', info.autostart ? 'on' : 'off');
  }

  function wireButtons() {
    bind('btn-info', function () {
      reportCall('desktop_info', {}).then(function (r) {
        if (r.outcome === 'resolved' && r.value) showInfo(r.value);
      });
    });
    bind('btn-target', function () {
      reportCall('desktop_target', {}).then(function (r) {
        if (r.outcome === 'resolved') setText('target', String(r.value));
      });
    });
    bind('btn-notify', function () {
      var payload = { title: value('n-title'), body: value('n-body'),
                      route: value('n-route') || null, urgent: !!($('n-urgent') || {}).checked };
      reportCall('desktop_notify', { payload: payload });
    });
    bind('btn-unread', function () {
      var n = Number(value('unread'));
      reportCall('desktop_set_unread', { count: n });
    });
    bind('btn-unread-text', function () {
      reportCall('desktop_set_unread', { count: String(value('unread')) });
    });
    bind('btn-unread-clear', function () { reportCall('desktop_set_unread', { count: 0 }); });
    bind('btn-kit', function () {
      reportCall('desktop_offline_kit', {}).then(function (r) {
        if (r.outcome === 'resolved') setText('kit', summary('desktop_offline_kit', r));
      });
    });
    bind('btn-autostart-on', function () {
      reportCall('desktop_set_autostart', { enabled: true }).then(function (r) {
        if (r.outcome === 'resolved') setText('autostart', r.value ? 'on' : 'off');
      });
    });
    bind('btn-autostart-off', function () {
      reportCall('desktop_set_autostart', { enabled: false }).then(function (r) {
        if (r.outcome === 'resolved') setText('autostart', r.value ? 'on' : 'off');
      });
    });
    bind('btn-ready', function () { reportCall('desktop_bridge_ready', {}); });
    bind('btn-unknown', function () { reportCall('desktop_launch_rockets', {}); });
    bind('btn-refresh', function () {
      if (typeof window.__brenvaleDesktopRefresh === 'function') window.__brenvaleDesktopRefresh();
    });
  }

  function showFacts() {
    var f = pageFacts();
    setText('origin', f.origin);
    setText('f-bridge', f.ipcInvoke === 'function' ? 'present' : 'missing');
    setText('f-refresh', f.refresh === 'function' ? 'present' : 'missing');
    setText('f-watch', f.offlineWatch === true ? 'present' : 'missing');
    setText('f-history', String(f.historyLength));
    setText('f-visibility', f.visibility);
    setText('f-reset', f.resetHook === 'function' ? 'defined' : 'not defined');
    setText('f-api', f.appConfig ? String(f.appConfig.VITE_API_BASE_URL) : '(none)');
    ['f-bridge', 'f-refresh', 'f-watch'].forEach(function (id) {
      var el = $(id);
      if (el) el.className = el.textContent === 'present' ? 'yes' : 'no';
    });
  }

  function addFrames() {
    var frames = Array.isArray(opts.frames) ? opts.frames : [];
    var box = $('frames');
    if (!box || !frames.length) return;
    box.hidden = false;
    frames.forEach(function (src) {
      var iframe = document.createElement('iframe');
      iframe.src = src;
      iframe.title = 'Embedded page ' + src;
      box.appendChild(iframe);
    });
  }

  // ---- start --------------------------------------------------------------------------------

  // Taken now, while nothing of this page has run yet but what the shell injected.
  var facts = pageFacts();

  if (ROLE === 'main' && opts.reset) {
    window.__brenvalePanelResetApis = function () {
      resets += 1;
      setText('f-reset', 'called ' + resets + '×');
      report('reset-called', { count: resets });
    };
  }

  // A page of its own that has a global "lottie" which is not the animation player.
  if (ROLE === 'main' && opts.foreignLottie) {
    window.lottie = {
      loadAnimation: function () { throw new Error('this lottie is not the animation player'); }
    };
  }

  if (window.__mockPanelReporter) window.__mockPanelReporter(report);
  report('load', facts);

  // What other windows (a sign-in popup) post to this one.
  window.addEventListener('message', function (e) {
    report('message', { data: e.data, from: e.origin });
  });

  // Whatever the page's own Content-Security-Policy refuses (strict mode), as the page sees it.
  document.addEventListener('securitypolicyviolation', function (e) {
    report('violation', { directive: e.effectiveDirective || e.violatedDirective,
                          blocked: e.blockedURI, disposition: e.disposition, sample: e.sample });
  }, true);
  // One request that a strict policy refuses (connect-src leaves data: out), so the tests can
  // tell that the policy was in force; without a policy it is answered here and goes nowhere.
  fetch('data:text/plain,policy-check').catch(function () {});

  function start() {
    showFacts();
    wireButtons();
    addFrames();
    report('ready', { visibility: document.visibilityState });
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { report('painted', {}); });
    });

    if (ROLE === 'main') {
      watchCovers();
      setInterval(function () {
        ticks += 1;
        setText('f-ticks', String(ticks));
        report('tick', { n: ticks, visibility: document.visibilityState });
      }, 1000);
      document.addEventListener('visibilitychange', function () {
        setText('f-visibility', document.visibilityState);
        report('visibility', { visibility: document.visibilityState });
      });
      // What the shell says about itself, shown on the page from the start.
      invoke('desktop_info', {}).then(function (r) {
        if (r.outcome === 'resolved' && r.value) showInfo(r.value);
      });
      listen(OPEN_ROUTE).then(function (r) {
        setText('f-listen', r.outcome === 'resolved' ? 'listening' : summary('', r));
        report('listen', { event: OPEN_ROUTE, outcome: r.outcome, error: r.error, type: r.type });
      });
      if (opts.back && !sessionStorage.getItem('mockPanel.back')) {
        sessionStorage.setItem('mockPanel.back', '1');
        report('back-trying', { historyLength: history.length });
        history.back();
        setTimeout(function () { report('back-stayed', { historyLength: history.length }); }, 1500);
      }
    }
    if (opts.poll !== false) poll();
    if (opts.autotest) autotest();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
