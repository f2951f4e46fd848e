/*
 * Brenvale offline screen.
 *
 * Installs window.__brenvaleOfflineUI = { mount }. mount({ animationData, onRetry }) covers the
 * window with the "no internet" screen and returns its controller:
 *   setMode("offline" | "unreachable"), setChecking(bool), setCountdown(seconds | null), destroy().
 * The screen never probes the network itself; its caller does and tells it. Everything it draws
 * is inside this file, so it shows with no network at all. The start screen loads this file with a
 * script element; panel pages get its text from the shell's offline kit and run it once.
 * The screen holds under a page's Content-Security-Policy without 'unsafe-inline' for styles: its
 * style sheet is a constructed one (a <style> element only where the engine has none) and the
 * inline styles go through the CSSOM, neither of which style-src governs.
 *
 * For the keyboard and for assistive technology the screen is a modal dialog: the focus moves to
 * "Try again" when it comes up, Tab stays inside it, the rest of the page is inert, and the focus
 * goes back where it was when it goes. The button is never disabled (a disabled button drops the
 * focus): while a check runs it is busy, and a press then does nothing. A polite status says the
 * mode once, not every second; destroy(message) says message once the screen is gone.
 * It follows the desktop's settings through the engine: no player and no moving parts under
 * prefers-reduced-motion, a dark palette under prefers-color-scheme: dark, and a card that scrolls
 * when large text makes it taller than the window.
 */
(function () {
  'use strict';

  if (window.__brenvaleOfflineUI) return;

  var COPY = {
    offline: {
      title: "You're offline",
      text: "Brenvale can't reach the internet right now. Check your connection — we'll reconnect automatically the moment you're back online.",
      status: 'Waiting for a connection'
    },
    unreachable: {
      title: "Can't reach Brenvale",
      text: "Your network is connected, but Brenvale isn't responding. The internet may be down, or a firewall or VPN may be blocking it. We'll keep trying.",
      status: 'Trying to reconnect'
    }
  };

  var CSS = [
    "#bvo-root{position:fixed;inset:0;z-index:2147483647;display:flex;overflow:auto;padding:24px;box-sizing:border-box;font-family:'Segoe UI',system-ui,-apple-system,sans-serif;color:#0b2545;background:radial-gradient(1200px 600px at 50% -10%,#e3edff 0%,rgba(227,237,255,0) 60%),linear-gradient(180deg,#f7f9fd 0%,#eef3fb 100%);animation:bvo-fade .35s ease-out;user-select:none;-webkit-user-select:none}",
    '#bvo-root *{box-sizing:border-box}',
    '@keyframes bvo-fade{from{opacity:0}to{opacity:1}}',
    '@keyframes bvo-rise{from{opacity:0;transform:translateY(14px)}to{opacity:1;transform:none}}',
    '@keyframes bvo-pulse{0%{box-shadow:0 0 0 0 rgba(245,158,11,.55)}70%{box-shadow:0 0 0 9px rgba(245,158,11,0)}100%{box-shadow:0 0 0 0 rgba(245,158,11,0)}}',
    '@keyframes bvo-spin{to{transform:rotate(360deg)}}',
    '.bvo-card{margin:auto;width:100%;max-width:520px;background:#fff;border:1px solid #e6ebf2;border-radius:28px;padding:28px 40px 34px;text-align:center;box-shadow:0 30px 80px rgba(11,37,69,.12),0 2px 6px rgba(11,37,69,.04);animation:bvo-rise .45s cubic-bezier(.2,.8,.2,1)}',
    '.bvo-brand{display:inline-flex;align-items:center;gap:8px;font-size:13px;font-weight:600;letter-spacing:.4px;color:#5b6b7f;text-transform:uppercase}',
    '.bvo-brand i{width:8px;height:8px;border-radius:50%;background:#076eff;display:inline-block}',
    '.bvo-anim{width:230px;height:230px;margin:6px auto 4px;display:flow-root}',
    '.bvo-anim svg{display:block}',
    '.bvo-title{font-size:28px;line-height:1.2;font-weight:700;margin:0 0 10px;letter-spacing:-.3px}',
    '.bvo-text{font-size:15px;line-height:1.6;color:#5b6b7f;margin:0 auto 20px;max-width:400px}',
    '.bvo-status{display:inline-flex;align-items:center;gap:10px;padding:8px 14px;border-radius:999px;background:#fff8eb;border:1px solid #fde7c2;color:#92560a;font-size:13px;font-weight:600;margin-bottom:22px}',
    '.bvo-dot{width:9px;height:9px;border-radius:50%;background:#f59e0b;animation:bvo-pulse 1.6s infinite}',
    '.bvo-btn{display:inline-flex;align-items:center;justify-content:center;gap:10px;min-width:180px;height:46px;padding:0 26px;border:0;border-radius:14px;background:#076eff;color:#fff;font:inherit;font-size:15px;font-weight:600;cursor:pointer;box-shadow:0 10px 24px rgba(7,110,255,.28);transition:transform .12s,box-shadow .12s,filter .12s}',
    '.bvo-btn:hover{filter:brightness(1.07);box-shadow:0 14px 30px rgba(7,110,255,.34)}',
    '.bvo-btn:active{transform:scale(.98)}',
    '.bvo-btn[aria-busy="true"]{cursor:progress;filter:saturate(.7)}',
    '.bvo-btn:focus-visible{outline:3px solid #0b2545;outline-offset:3px}',
    '.bvo-spinner{width:16px;height:16px;border-radius:50%;border:2px solid rgba(255,255,255,.4);border-top-color:#fff;animation:bvo-spin .8s linear infinite}',
    '.bvo-tips{display:flex;flex-wrap:wrap;justify-content:center;gap:8px;margin-top:26px;padding-top:22px;border-top:1px solid #eef1f6}',
    '.bvo-tip{display:inline-flex;align-items:center;gap:7px;padding:7px 12px;border-radius:10px;background:#f4f7fb;color:#3b4a5e;font-size:12.5px;font-weight:500}',
    '.bvo-tip svg{color:#076eff;flex-shrink:0}',
    '@media (max-width:560px){.bvo-card{padding:24px 22px 28px}.bvo-title{font-size:24px}.bvo-anim{width:190px;height:190px}}',
    // Large text or a low window: a smaller picture, so that the button stays near the top.
    '@media (max-height:600px){#bvo-root{padding:12px}.bvo-card{padding:18px 22px 22px}.bvo-anim{width:120px;height:120px;margin:2px auto}.bvo-anim>svg{margin:0 auto!important;width:100%;height:100%}.bvo-title{font-size:22px;margin-bottom:6px}.bvo-text{margin-bottom:12px}.bvo-status{margin-bottom:14px}.bvo-tips{margin-top:16px;padding-top:14px}}',
    '.bvo-live{position:absolute;width:1px;height:1px;margin:-1px;padding:0;border:0;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}',
    '@media (prefers-reduced-motion:reduce){#bvo-root,.bvo-card,.bvo-dot,.bvo-spinner{animation:none}.bvo-btn{transition:none}}',
    '@media (prefers-color-scheme:dark){' +
      '#bvo-root{color:#e6edf7;background:radial-gradient(1200px 600px at 50% -10%,#16284a 0%,rgba(22,40,74,0) 60%),linear-gradient(180deg,#0d1524 0%,#0a111e 100%)}' +
      '.bvo-card{background:#131c2b;border-color:#243046;box-shadow:0 30px 80px rgba(0,0,0,.45),0 2px 6px rgba(0,0,0,.3)}' +
      '.bvo-brand,.bvo-text{color:#9aa8ba}.bvo-brand i{background:#4d94ff}' +
      '.bvo-status{background:#2a2113;border-color:#5a4318;color:#f3b352}' +
      '.bvo-btn:focus-visible{outline-color:#e6edf7}' +
      '.bvo-tips{border-top-color:#243046}.bvo-tip{background:#1a2436;color:#c3cedd}.bvo-tip svg{color:#4d94ff}}'
  ].join('\n');

  function svg(size, stroke, strokeWidth, body) {
    return '<svg aria-hidden="true" width="' + size + '" height="' + size + '" viewBox="0 0 24 24" fill="none" stroke="' + stroke +
      '" stroke-width="' + strokeWidth + '" stroke-linecap="round" stroke-linejoin="round">' + body + '</svg>';
  }

  function paths(list) {
    return list.map(function (d) { return '<path d="' + d + '"/>'; }).join('');
  }

  var ICON = {
    wifi: svg(15, 'currentColor', 2.2,
      paths(['M5 12.55a11 11 0 0 1 14.08 0', 'M1.42 9a16 16 0 0 1 21.16 0', 'M8.53 16.11a6 6 0 0 1 6.95 0']) +
      '<circle cx="12" cy="20" r="1"/>'),
    router: svg(15, 'currentColor', 2.2,
      '<rect x="2" y="14" width="20" height="8" rx="2"/>' +
      paths(['M6.01 18H6', 'M10.01 18H10', 'M15 10v4', 'M17.84 7.17a4 4 0 0 0-5.66 0', 'M20.66 4.34a8 8 0 0 0-11.31 0'])),
    shield: svg(15, 'currentColor', 2.2, paths(['M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10z'])),
    retry: svg(17, 'currentColor', 2.4,
      paths(['M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8', 'M21 3v5h-5',
        'M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16', 'M8 16H3v5'])),
    wifiOff: svg(120, '#076eff', 1.8,
      paths(['M12 20h.01', 'M8.5 16.43a5 5 0 0 1 7 0', 'M5 12.86a10 10 0 0 1 5.17-2.69', 'M19 12.86a10 10 0 0 0-2-1.43',
        'M2 8.82a15 15 0 0 1 4.18-2.65', 'M22 8.82a15 15 0 0 0-11.29-3.76']) +
      '<path d="m2 2 20 20" stroke="#ef4444"/>')
  };

  var MARKUP =
    '<div class="bvo-card">' +
      '<div class="bvo-brand"><i></i>Brenvale</div>' +
      '<div class="bvo-anim" aria-hidden="true"></div>' +
      '<h1 class="bvo-title" id="bvo-title"></h1>' +
      '<p class="bvo-text" id="bvo-text"></p>' +
      '<div class="bvo-status"><span class="bvo-dot"></span><span class="bvo-status-text"></span></div>' +
      '<div><button type="button" class="bvo-btn"></button></div>' +
      '<div class="bvo-tips">' +
        '<span class="bvo-tip">' + ICON.wifi + 'Check Wi-Fi or cable</span>' +
        '<span class="bvo-tip">' + ICON.router + 'Restart your router</span>' +
        '<span class="bvo-tip">' + ICON.shield + 'Turn off VPN / proxy</span>' +
      '</div>' +
      '<p class="bvo-live" role="status"></p>' +
    '</div>';

  // The 120 px icon in the animation box; its margins centre it in the 230 px box. Set through
  // the CSSOM: a style attribute in markup would be refused under a strict style-src.
  function showStaticIcon(box) {
    box.innerHTML = ICON.wifiOff;
    var icon = box.firstElementChild;
    icon.style.margin = '55px auto';
    icon.style.display = 'block';
  }

  function constructedSheets(doc) {
    var view = doc.defaultView || window;
    return typeof view.CSSStyleSheet === 'function' && 'adoptedStyleSheets' in doc &&
      typeof view.CSSStyleSheet.prototype.replaceSync === 'function';
  }

  // Adds the screen's style sheet to the document and returns the function that takes it away.
  function addStyleSheet(doc) {
    if (constructedSheets(doc)) {
      var sheet = new (doc.defaultView || window).CSSStyleSheet();
      sheet.replaceSync(CSS);
      doc.adoptedStyleSheets = Array.prototype.slice.call(doc.adoptedStyleSheets).concat([sheet]);
      return function () {
        doc.adoptedStyleSheets = Array.prototype.filter.call(doc.adoptedStyleSheets,
          function (adopted) { return adopted !== sheet; });
      };
    }
    var style = doc.createElement('style');
    style.id = 'bvo-style';
    style.textContent = CSS;
    (doc.head || doc.documentElement).appendChild(style);
    return function () {
      if (style.parentNode) style.parentNode.removeChild(style);
    };
  }

  // A polite status is told after a pause, so that a burst of changes (a mount followed by its
  // mode and countdown) is said once, as it stands at the end.
  var LIVE_DELAY_MS = 400;
  // How long a message said after the screen has gone stays in the document.
  var FAREWELL_MS = 10000;
  var REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

  var current = null;  // the screen showing, { teardown } of its controller

  function media(query) {
    return typeof window.matchMedia === 'function' ? window.matchMedia(query) : null;
  }

  function listen(list, fn) {
    if (!list) return function () {};
    if (typeof list.addEventListener === 'function') {
      list.addEventListener('change', fn);
      return function () { list.removeEventListener('change', fn); };
    }
    list.addListener(fn);
    return function () { list.removeListener(fn); };
  }

  // Makes every element beside the screen inert (no focus, no pointer, hidden from assistive
  // technology), the panel's later additions too; returns the function that undoes it. The
  // refresh question stays usable over the screen.
  function makeRestInert(doc, root) {
    var body = doc.body;
    if (!body) return function () {};
    var made = [];
    function spare(el) {
      return el === root || el.id === 'brenvale-refresh-confirm' || el.hasAttribute('inert') ||
        el.nodeName === 'SCRIPT' || el.nodeName === 'STYLE';
    }
    function quiet(el) {
      if (el.nodeType !== 1 || spare(el)) return;
      el.setAttribute('inert', '');
      made.push(el);
    }
    Array.prototype.forEach.call(body.children, quiet);
    var observer = typeof MutationObserver === 'function' ? new MutationObserver(function (records) {
      records.forEach(function (record) { Array.prototype.forEach.call(record.addedNodes, quiet); });
    }) : null;
    if (observer) observer.observe(body, { childList: true });
    return function () {
      if (observer) observer.disconnect();
      made.forEach(function (el) { el.removeAttribute('inert'); });
    };
  }

  // Says `text` politely once the screen is gone, from a region of its own that leaves soon after.
  function farewell(doc, text) {
    var region = doc.createElement('div');
    region.setAttribute('role', 'status');
    region.className = 'bvo-farewell';
    var hidden = { position: 'absolute', width: '1px', height: '1px', margin: '-1px', overflow: 'hidden',
      clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap' };
    Object.keys(hidden).forEach(function (name) { region.style[name] = hidden[name]; });
    (doc.body || doc.documentElement).appendChild(region);
    setTimeout(function () { region.textContent = text; }, LIVE_DELAY_MS);
    setTimeout(function () { if (region.parentNode) region.parentNode.removeChild(region); }, FAREWELL_MS);
  }

  function focusable(el) {
    return el && el.isConnected !== false && typeof el.focus === 'function' && !el.closest('[inert]');
  }

  function mount(options) {
    var opts = options || {};
    var doc = document;

    // The focus to give back when the screen goes: a screen that replaces another inherits it.
    var returnFocus = doc.activeElement;
    if (current) {
      returnFocus = current.returnFocus;
      current.teardown();
      current = null;
    }
    var previous = doc.getElementById('bvo-root');
    if (previous && previous.parentNode) previous.parentNode.removeChild(previous);

    var removeStyleSheet = addStyleSheet(doc);

    var root = doc.createElement('div');
    root.id = 'bvo-root';
    root.setAttribute('role', 'alertdialog');
    root.setAttribute('aria-modal', 'true');
    root.setAttribute('aria-labelledby', 'bvo-title');
    root.setAttribute('aria-describedby', 'bvo-text');
    root.innerHTML = MARKUP;
    (doc.body || doc.documentElement).appendChild(root);

    var anim = root.querySelector('.bvo-anim');
    var title = root.querySelector('.bvo-title');
    var text = root.querySelector('.bvo-text');
    var statusText = root.querySelector('.bvo-status-text');
    var live = root.querySelector('.bvo-live');
    var button = root.querySelector('.bvo-btn');
    button.setAttribute('aria-label', 'Try again');

    var player = null;
    var motion = media(REDUCED_MOTION);

    function play() {
      anim.innerHTML = '';
      if (!window.lottie || !opts.animationData || (motion && motion.matches)) {
        showStaticIcon(anim);
        return;
      }
      try {
        player = window.lottie.loadAnimation({
          container: anim,
          renderer: 'svg',
          loop: true,
          autoplay: true,
          animationData: opts.animationData
        });
      } catch (e) {
        player = null;
        showStaticIcon(anim);
      }
    }

    function stopPlayer() {
      if (!player) return;
      try { player.destroy(); } catch (e) { /* the elements go all the same */ }
      player = null;
    }

    play();
    // The desktop's animations switched off (or on) while the screen shows.
    var unlistenMotion = listen(motion, function () {
      stopPlayer();
      play();
    });

    var mode = 'offline';
    var checking = false;
    var countdown = null;
    var period = null;     // the longest countdown seen: the time between retries
    var liveTimer = null;

    button.addEventListener('click', function () {
      if (!checking && typeof opts.onRetry === 'function') opts.onRetry();
    });

    // Tab and Shift+Tab go round the screen's own controls; the page behind is inert. (The
    // engine names Shift+Tab "Unidentified", with the Tab key's code.)
    function onKey(event) {
      if ((event.key !== 'Tab' && event.keyCode !== 9) || !root.parentNode) return;
      var confirm = doc.getElementById('brenvale-refresh-confirm');
      if (confirm && confirm.contains(event.target)) return;
      var stops = Array.prototype.filter.call(root.querySelectorAll('button'), focusable);
      if (!stops.length) return;
      event.preventDefault();
      var at = stops.indexOf(doc.activeElement);
      var next = at < 0 ? 0 : (at + (event.shiftKey ? stops.length - 1 : 1)) % stops.length;
      stops[next].focus();
    }
    doc.addEventListener('keydown', onKey, true);

    // Whatever the window's size and text scale, the focused control stays in view.
    function onResize() {
      var focused = doc.activeElement;
      if (focused && root.contains(focused) && typeof focused.scrollIntoView === 'function') {
        focused.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      }
    }
    window.addEventListener('resize', onResize);

    var undoInert = makeRestInert(doc, root);

    function say() {
      liveTimer = null;
      var copy = Object.prototype.hasOwnProperty.call(COPY, mode) ? COPY[mode] : COPY.offline;
      var line = copy.status + (period !== null ? ', retrying every ' + period + ' seconds' : '');
      if (live.textContent !== line) live.textContent = line;
    }

    // Only what changed is written: a reader is told of every change to the page's tree, and
    // the countdown's second is the only thing that changes every second.
    function setText(el, value) {
      if (el.textContent !== value) el.textContent = value;
    }

    var buttonShows = null;  // whether the button's content is that of a check under way

    function render() {
      var copy = Object.prototype.hasOwnProperty.call(COPY, mode) ? COPY[mode] : COPY.offline;
      setText(title, copy.title);
      setText(text, copy.text);
      setText(statusText, copy.status +
        (countdown !== null && !checking ? ' · retrying in ' + countdown + 's' : '…'));
      if (buttonShows !== checking) {
        buttonShows = checking;
        if (checking) {
          button.setAttribute('aria-busy', 'true');
          button.innerHTML = '<span class="bvo-spinner" aria-hidden="true"></span>';
          button.appendChild(doc.createTextNode('Checking…'));
        } else {
          button.removeAttribute('aria-busy');
          button.innerHTML = ICON.retry;
          button.appendChild(doc.createTextNode('Try again'));
        }
      }
      if (liveTimer !== null) clearTimeout(liveTimer);
      liveTimer = setTimeout(say, LIVE_DELAY_MS);
    }

    render();
    if (focusable(button)) button.focus();

    var mounted = {
      returnFocus: returnFocus,
      teardown: function () {
        stopPlayer();
        unlistenMotion();
        if (liveTimer !== null) clearTimeout(liveTimer);
        liveTimer = null;
        doc.removeEventListener('keydown', onKey, true);
        window.removeEventListener('resize', onResize);
        undoInert();
        removeStyleSheet();
      }
    };
    current = mounted;

    return {
      setMode: function (value) {
        mode = value;
        render();
      },
      setChecking: function (value) {
        checking = !!value;
        render();
      },
      setCountdown: function (value) {
        countdown = value === null || value === undefined ? null : value;
        if (typeof countdown === 'number' && (period === null || countdown > period)) period = countdown;
        render();
      },
      destroy: function (message) {
        var showing = current === mounted;
        var hadFocus = root.contains(doc.activeElement);
        if (showing) {
          mounted.teardown();
          current = null;
        } else {
          stopPlayer();
        }
        if (root.parentNode) root.parentNode.removeChild(root);
        if (!showing) return;
        if (hadFocus || doc.activeElement === doc.body || !doc.activeElement) {
          if (focusable(returnFocus) && returnFocus !== doc.body) returnFocus.focus();
        }
        if (typeof message === 'string' && message) farewell(doc, message);
      }
    };
  }

  window.__brenvaleOfflineUI = { mount: mount };
})();
