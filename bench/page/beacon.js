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

  // ---- a video call ---------------------------------------------------------------------

  function percentile(values, q) {
    return quantile(values.slice().sort(function (a, b) { return a - b; }), q);
  }

  // What a call puts on screen: the other side's video (a 720p VP8 stream, decoded and
  // drawn by the engine) and a self view drawn on every frame. Reports how evenly frames
  // came and how many video frames were dropped.
  function runCall(call) {
    var video = document.createElement('video');
    video.muted = true;
    video.loop = true;
    video.playsInline = true;
    video.src = call.video;
    video.style.cssText = 'position:fixed;right:24px;bottom:24px;width:640px;height:360px;' +
      'background:#000;z-index:10';
    var self = document.createElement('canvas');
    self.width = 240;
    self.height = 135;
    self.style.cssText = 'position:fixed;right:40px;bottom:40px;width:240px;height:135px;' +
      'z-index:11;border-radius:8px';
    document.body.appendChild(video);
    document.body.appendChild(self);
    var paint = self.getContext('2d');

    var started = new Promise(function (resolve, reject) {
      video.addEventListener('playing', resolve, { once: true });
      video.addEventListener('error', function () {
        reject('the video does not play: ' + (video.error ? video.error.code : '?'));
      }, { once: true });
      setTimeout(function () { reject('the video did not start within 15 s'); }, 15000);
      video.play().catch(function (error) { reject(String(error)); });
    });

    return started.then(function () {
      return send('call-started', {});
    }).then(function () {
      var intervals = [];
      var videoFrames = 0;
      var hasVideoFrameCallback = typeof video.requestVideoFrameCallback === 'function';
      var before = video.getVideoPlaybackQuality ? video.getVideoPlaybackQuality() : null;
      var begin = performance.now();
      var last = begin;
      if (hasVideoFrameCallback) {
        var onVideoFrame = function () {
          videoFrames += 1;
          video.requestVideoFrameCallback(onVideoFrame);
        };
        video.requestVideoFrameCallback(onVideoFrame);
      }
      return new Promise(function (resolve) {
        function frame(now) {
          intervals.push(now - last);
          last = now;
          var t = (now - begin) / 1000;
          var g = paint.createLinearGradient(0, 0, self.width, self.height);
          g.addColorStop(0, 'hsl(' + ((t * 60) % 360) + ',60%,45%)');
          g.addColorStop(1, 'hsl(' + ((t * 60 + 120) % 360) + ',60%,35%)');
          paint.fillStyle = g;
          paint.fillRect(0, 0, self.width, self.height);
          paint.fillStyle = '#fff';
          paint.beginPath();
          paint.arc(120 + 60 * Math.sin(t * 2), 70, 28, 0, 2 * Math.PI);
          paint.fill();
          if (now - begin < call.seconds * 1000) {
            requestAnimationFrame(frame);
            return;
          }
          var elapsed = (now - begin) / 1000;
          var after = video.getVideoPlaybackQuality ? video.getVideoPlaybackQuality() : null;
          resolve({
            seconds: elapsed,
            frames: intervals.length,
            framesPerSecond: intervals.length / elapsed,
            frameP50: percentile(intervals, 0.5),
            frameP95: percentile(intervals, 0.95),
            frameP99: percentile(intervals, 0.99),
            longFrames: intervals.filter(function (x) { return x > 50; }).length,
            videoFramesPerSecond: hasVideoFrameCallback ? videoFrames / elapsed : null,
            videoFrames: after && before ? after.totalVideoFrames - before.totalVideoFrames : null,
            droppedVideoFrames: after && before
              ? after.droppedVideoFrames - before.droppedVideoFrames : null
          });
        }
        requestAnimationFrame(frame);
      });
    }).then(function (result) {
      return send('call', result);
    }, function (error) {
      return send('call', { error: String(error) });
    });
  }

  // ---- the connection watch's heartbeat --------------------------------------------------

  // In the shell the connection watch probes the panel's API every 15 s; a browser has no such
  // watch, so the page carries the same heartbeat there and both sides do the same work idle.
  function heartbeat() {
    if (window.__brenvaleOfflineWatch) return;
    setInterval(function () {
      var base = window.__APP_CONFIG__ && window.__APP_CONFIG__.VITE_API_BASE_URL;
      if (!base) return;
      fetch(base + '/health?ping=' + Date.now(), { cache: 'no-store', mode: 'no-cors' })
        .catch(function () {});
    }, 15000);
  }

  // ---- start ----------------------------------------------------------------------------

  document.addEventListener('visibilitychange', function () { send('visibility', {}); });

  window.addEventListener('load', function () {
    var loadStart = performance.now();
    heartbeat();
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
          if (plan && plan.call) {
            return new Promise(function (resolve) {
              setTimeout(resolve, (plan.call.after || 0) * 1000);
            }).then(function () { return runCall(plan.call); });
          }
        }).catch(function () {});
      }, 0);
    }
    afterTwoFrames(report);
    setTimeout(report, 3000);
  });
})();
