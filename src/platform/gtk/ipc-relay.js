// The bridge's relay, injected into the main frame in the shell's own script world, where the
// page's Content-Security-Policy does not reach. The page side of the bridge (ipc-bridge.js)
// hands it a call as a "brenvale-ipc-request" event on the document when the page's policy
// refused the call's request; the relay sends the same request (the engine gives it the page's
// Origin, as ever) and answers with a "brenvale-ipc-reply" event. It adds no capability: the
// page could make the same request itself under a policy that let it.
(function () {
  'use strict';
  var endpoint = 'brenvale-ipc://localhost/';
  var send = window.fetch.bind(window);
  var doc = document;

  function answer(id, reply) {
    reply.id = id;
    doc.dispatchEvent(new CustomEvent('brenvale-ipc-reply', { detail: JSON.stringify(reply) }));
  }

  doc.addEventListener('brenvale-ipc-request', function (event) {
    var request;
    try {
      request = JSON.parse(String(event.detail));
    } catch (error) {
      return;
    }
    if (!request || typeof request.id !== 'number' || typeof request.command !== 'string' ||
        typeof request.body !== 'string') {
      return;
    }
    event.preventDefault();
    send(endpoint + encodeURIComponent(request.command), {
      method: 'POST',
      body: request.body,
      cache: 'no-store'
    }).then(function (response) {
      return response.text().then(function (text) {
        answer(request.id, { ok: response.ok, text: text });
      });
    }).catch(function (error) {
      answer(request.id, { failed: String(error && error.message || error) });
    });
  });
})();
