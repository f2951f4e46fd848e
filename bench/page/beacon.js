// The bench page's reporting: when the page has painted and loaded, it tells the bench
// server the absolute times (performance.timeOrigin plus the page's own timings), so the
// harness can set them against the moment it started the browser. It also reports changes of
// visibility, and, when the server's plan asks for it and the shell's bridge is present,
// times bridge round trips in the page.
(function () {
  'use strict';

  var origin = performance.timeOrigin || (Date.now() - performance.now());

  function send(kind, data) {
    var record = { kind: kind, timeOrigin: origin, now: performance.now(),
                   visibility: document.visibilityState, userAgent: navigator.userAgent };
    Object.keys(data || {}).forEach(function (k) { record[k] = data[k]; });
    return fetch('/__beacon', { method: 'POST', body: JSON.stringify(record),
                                headers: { 'Content-Type': 'text/plain' }, cache: 'no-store' })
      .catch(function () {});
  }

  function paintTime(name) {
    var entries = performance.getEntriesByType ? performance.getEntriesByType('paint') : [];
    for (var i = 0; i < entries.length; i++) {
      if (entries[i].name === name) return entries[i].startTime;
    }
    return null;
  }

  // The first frame after load, as a fallback where the engine has no paint timing.
  var framePainted = null;
  function afterTwoFrames(fn) {
    requestAnimationFrame(function () { requestAnimationFrame(fn); });
  }
  afterTwoFrames(function () { framePainted = performance.now(); });

  function timings(loadStart) {
    var nav = performance.getEntriesByType ? performance.getEntriesByType('navigation')[0] : null;
    return {
      responseEnd: nav ? nav.responseEnd : null,
      domContentLoaded: nav ? nav.domContentLoadedEventStart : null,
      loadEvent: nav && nav.loadEventStart ? nav.loadEventStart : loadStart,
      firstPaint: paintTime('first-paint'),
      firstContentfulPaint: paintTime('first-contentful-paint'),
      framePainted: framePainted
    };
  }

  // ---- bridge round trips --------------------------------------------------------------

  function quantile(sorted, q) {
    if (!sorted.length) return null;
    var i = Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1));
    return sorted[i];
  }

  function summarise(times, elapsed) {
    var sorted = times.slice().sort(function (a, b) { return a - b; });
    var distinct = {};
    sorted.forEach(function (t) { distinct[t] = true; });
    return {
      n: sorted.length, elapsed: elapsed, mean: elapsed / Math.max(1, sorted.length),
      median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9), p99: quantile(sorted, 0.99),
      min: sorted[0], max: sorted[sorted.length - 1],
      distinctValues: Object.keys(distinct).length
    };
  }

  // `count` calls one after the other; each timed on its own.
  function timeCalls(command, count) {
    var bridge = window.__brenvaleIpc;
    var times = new Array(count);
    var failures = 0;
    var i = 0;
    var begin = performance.now();
    return new Promise(function (resolve) {
      function next() {
        if (i >= count) {
          resolve({ command: command, failures: failures,
                    stats: summarise(times, performance.now() - begin) });
          return;
        }
        var t0 = performance.now();
        bridge.invoke(command, {}).then(function () {
          times[i++] = performance.now() - t0;
          next();
        }, function () {
          failures += 1;
          times[i++] = performance.now() - t0;
          next();
        });
      }
      next();
    });
  }

  // The smallest step of the page's clock, in milliseconds.
  function clockStep() {
    var step = Infinity;
    for (var i = 0; i < 20; i++) {
      var a = performance.now();
      var b = a;
      var spins = 0;
      while (b === a && spins++ < 1e7) b = performance.now();
      if (b > a) step = Math.min(step, b - a);
    }
    return step === Infinity ? null : step;
  }

  function runBridge(plan) {
    if (!window.__brenvaleIpc || typeof window.__brenvaleIpc.invoke !== 'function') {
      return send('bridge', { error: 'no bridge in this page' });
    }
    var results = [];
    var steps = plan.bridge || [];
    return steps.reduce(function (prev, step) {
      return prev.then(function () {
        return timeCalls(step.command, step.warmup || 0).then(function () {
          return timeCalls(step.command, step.count);
        }).then(function (r) { results.push(r); });
      });
    }, Promise.resolve()).then(function () {
      return send('bridge', { results: results, crossOriginIsolated: !!window.crossOriginIsolated,
                              clockStep: clockStep() });
    });
  }

  // ---- start ----------------------------------------------------------------------------

  document.addEventListener('visibilitychange', function () { send('visibility', {}); });

  window.addEventListener('load', function () {
    var loadStart = performance.now();
    // The paint entries are filled in once a frame has been drawn; a page that draws no
    // frame (a hidden window) still reports, a little later.
    var sent = false;
    var waits = 0;
    function report() {
      if (sent) return;
      // Some engines file the paint entries a frame or two later: wait for them a little.
      if (paintTime('first-contentful-paint') === null && waits++ < 20) {
        setTimeout(report, 50);
        return;
      }
      sent = true;
      setTimeout(function () {
        send('load', timings(loadStart)).then(function () {
          return fetch('/__plan', { cache: 'no-store' }).then(function (r) { return r.json(); });
        }).then(function (plan) {
          if (plan && plan.bridge) return runBridge(plan);
        }).catch(function () {});
      }, 0);
    }
    afterTwoFrames(report);
    setTimeout(report, 3000);
  });
})();
