// The bridge's relay, injected into the main frame only, in the shell's own script world: the
// one world where the shell's message handler "brenvaleIpc" exists, which the page's scripts
// cannot enter and a sub-frame never has. It takes the page's calls ("brenvale-ipc-request"
// events from ipc-bridge.js), sends each to the shell with this frame's origin as the engine
// reports it to this world, and answers with a "brenvale-ipc-reply" event.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var shell = handlers && handlers.brenvaleIpc;
  if (!shell) return;
  var doc = document;
  var place = window.location;
  // Arguments longer than this in UTF-16 units are longer in UTF-8 bytes too.
  var LIMIT = 16 * 1024 * 1024;

  function answer(id, reply) {
    doc.dispatchEvent(new CustomEvent('brenvale-ipc-reply', { detail: id + ':' + reply }));
  }

  doc.addEventListener('brenvale-ipc-request', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var first = detail.indexOf(':');
    var second = detail.indexOf(':', first + 1);
    if (first < 1 || second < 0) return;
    var id = detail.slice(0, first);
    var length = +detail.slice(first + 1, second);
    if (!(length >= 0)) return;
    var command = detail.slice(second + 1, second + 1 + length);
    var body = detail.slice(second + 1 + length);
    event.preventDefault();
    if (body.length > LIMIT) {
      answer(id, 'e' + JSON.stringify('the arguments of ' + command + ' exceed 16 MiB'));
      return;
    }
    shell.postMessage([place.origin, command, body]).then(function (reply) {
      answer(id, String(reply));
    }, function (error) {
      answer(id, 'x' + String(error && error.message || error));
    });
  });
})();
