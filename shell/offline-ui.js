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
 * one inline style goes through the CSSOM, neither of which style-src governs.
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
    "#bvo-root{position:fixed;inset:0;z-index:2147483647;display:flex;align-items:center;justify-content:center;padding:24px;box-sizing:border-box;font-family:'Segoe UI',system-ui,-apple-system,sans-serif;color:#0b2545;background:radial-gradient(1200px 600px at 50% -10%,#e3edff 0%,rgba(227,237,255,0) 60%),linear-gradient(180deg,#f7f9fd 0%,#eef3fb 100%);animation:bvo-fade .35s ease-out;user-select:none;-webkit-user-select:none}",
    '#bvo-root *{box-sizing:border-box}',
    '@keyframes bvo-fade{from{opacity:0}to{opacity:1}}',
    '@keyframes bvo-rise{from{opacity:0;transform:translateY(14px)}to{opacity:1;transform:none}}',
    '@keyframes bvo-pulse{0%{box-shadow:0 0 0 0 rgba(245,158,11,.55)}70%{box-shadow:0 0 0 9px rgba(245,158,11,0)}100%{box-shadow:0 0 0 0 rgba(245,158,11,0)}}',
    '@keyframes bvo-spin{to{transform:rotate(360deg)}}',
    '.bvo-card{width:100%;max-width:520px;background:#fff;border:1px solid #e6ebf2;border-radius:28px;padding:28px 40px 34px;text-align:center;box-shadow:0 30px 80px rgba(11,37,69,.12),0 2px 6px rgba(11,37,69,.04);animation:bvo-rise .45s cubic-bezier(.2,.8,.2,1)}',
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
    '.bvo-btn[disabled]{cursor:progress;filter:saturate(.7)}',
    '.bvo-spinner{width:16px;height:16px;border-radius:50%;border:2px solid rgba(255,255,255,.4);border-top-color:#fff;animation:bvo-spin .8s linear infinite}',
    '.bvo-tips{display:flex;flex-wrap:wrap;justify-content:center;gap:8px;margin-top:26px;padding-top:22px;border-top:1px solid #eef1f6}',
    '.bvo-tip{display:inline-flex;align-items:center;gap:7px;padding:7px 12px;border-radius:10px;background:#f4f7fb;color:#3b4a5e;font-size:12.5px;font-weight:500}',
    '.bvo-tip svg{color:#076eff;flex-shrink:0}',
    '@media (max-width:560px){.bvo-card{padding:24px 22px 28px}.bvo-title{font-size:24px}.bvo-anim{width:190px;height:190px}}'
  ].join('\n');

  function svg(size, stroke, strokeWidth, body) {
    return '<svg width="' + size + '" height="' + size + '" viewBox="0 0 24 24" fill="none" stroke="' + stroke +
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
      '<div class="bvo-anim"></div>' +
      '<h1 class="bvo-title"></h1>' +
      '<p class="bvo-text"></p>' +
      '<div class="bvo-status"><span class="bvo-dot"></span><span class="bvo-status-text"></span></div>' +
      '<div><button type="button" class="bvo-btn"></button></div>' +
      '<div class="bvo-tips">' +
        '<span class="bvo-tip">' + ICON.wifi + 'Check Wi-Fi or cable</span>' +
        '<span class="bvo-tip">' + ICON.router + 'Restart your router</span>' +
        '<span class="bvo-tip">' + ICON.shield + 'Turn off VPN / proxy</span>' +
      '</div>' +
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

  function mount(options) {
    var opts = options || {};
    var doc = document;

    var previous = doc.getElementById('bvo-root');
    if (previous && previous.parentNode) previous.parentNode.removeChild(previous);

    var removeStyleSheet = addStyleSheet(doc);

    var root = doc.createElement('div');
    root.id = 'bvo-root';
    root.setAttribute('role', 'alertdialog');
    root.setAttribute('aria-live', 'assertive');
    root.innerHTML = MARKUP;
    (doc.body || doc.documentElement).appendChild(root);

    var anim = root.querySelector('.bvo-anim');
    var title = root.querySelector('.bvo-title');
    var text = root.querySelector('.bvo-text');
    var statusText = root.querySelector('.bvo-status-text');
    var button = root.querySelector('.bvo-btn');

    var player = null;
    if (window.lottie && opts.animationData) {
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
    } else {
      showStaticIcon(anim);
    }

    var mode = 'offline';
    var checking = false;
    var countdown = null;

    button.addEventListener('click', function () {
      if (!checking && typeof opts.onRetry === 'function') opts.onRetry();
    });

    function render() {
      var copy = Object.prototype.hasOwnProperty.call(COPY, mode) ? COPY[mode] : COPY.offline;
      title.textContent = copy.title;
      text.textContent = copy.text;
      statusText.textContent = copy.status +
        (countdown !== null && !checking ? ' · retrying in ' + countdown + 's' : '…');
      button.disabled = checking;
      if (checking) {
        button.innerHTML = '<span class="bvo-spinner"></span>';
        button.appendChild(doc.createTextNode('Checking…'));
      } else {
        button.innerHTML = ICON.retry;
        button.appendChild(doc.createTextNode('Try again'));
      }
    }

    render();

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
        render();
      },
      destroy: function () {
        if (player) {
          try { player.destroy(); } catch (e) { /* the elements go all the same */ }
          player = null;
        }
        if (root.parentNode) root.parentNode.removeChild(root);
        removeStyleSheet();
      }
    };
  }

  window.__brenvaleOfflineUI = { mount: mount };
})();
