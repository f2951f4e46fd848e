// The page side of the shell's bridge, injected first into the main frame of every page.
// window.__brenvaleIpc.invoke(command, args) posts the arguments to the shell and resolves
// with the result or rejects with the error text; listen(event, handler) subscribes to the
// shell's events and resolves with a function that ends the subscription.
// A page whose Content-Security-Policy leaves the bridge's scheme out of connect-src refuses
// the request before it leaves the page; the call then goes through the relay that the shell
// runs in its own script world of this frame (ipc-relay.js), which the page's policy does not
// govern. The engine still sets the request's Origin, so the shell's access check is the same.
(function () {
  'use strict';
  if (window.__brenvaleIpc) return;

  var endpoint = 'brenvale-ipc://localhost/';
  // Taken now, before the page's own scripts run, so the page cannot swap them underneath.
  var send = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var encode = encodeURIComponent;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listenOn = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent;
  var doc = document;
  var handlers = new Map();
  var nextId = 1;
  var relayed = new Map();
  var nextRelayId = 1;
  var useRelay = false;

  // The engine reports the refusal before the request's promise rejects. Only a refusal moves
  // the calls to the relay: a request that failed otherwise may have reached the shell.
  listenOn.call(doc, 'securitypolicyviolation', function (event) {
    if (event.isTrusted && event.disposition !== 'report' &&
        String(event.blockedURI).indexOf(endpoint.split(':')[0]) === 0) {
      useRelay = true;
    }
  }, true);

  listenOn.call(doc, 'brenvale-ipc-reply', function (event) {
    var reply;
    try {
      reply = parse(String(event.detail));
    } catch (error) {
      return;
    }
    var pending = reply && relayed.get(reply.id);
    if (!pending) return;
    relayed.delete(reply.id);
    if (typeof reply.failed === 'string') pending.reject(new TypeError(reply.failed));
    else pending.resolve({ ok: !!reply.ok, text: String(reply.text) });
  });

  // Hands a call to the relay; rejects with `refusal` when no relay takes it.
  function relay(command, body, refusal) {
    return new Promise(function (resolve, reject) {
      var id = nextRelayId++;
      relayed.set(id, { resolve: resolve, reject: reject });
      var request = new Custom('brenvale-ipc-request', {
        cancelable: true,
        detail: stringify({ id: id, command: command, body: body })
      });
      // The relay cancels the event to say that it has the call.
      if (dispatch.call(doc, request)) {
        relayed.delete(id);
        reject(refusal);
      }
    });
  }

  function transport(command, body) {
    if (useRelay) return relay(command, body, new TypeError('the bridge is not reachable'));
    return send(endpoint + encode(command), {
      method: 'POST',
      body: body,
      cache: 'no-store'
    }).then(function (response) {
      return response.text().then(function (text) {
        return { ok: response.ok, text: text };
      });
    }, function (error) {
      if (!useRelay) throw error;
      return relay(command, body, error);
    });
  }

  function invoke(command, args) {
    var body;
    try {
      body = stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error && error.message || error));
    }
    return transport(String(command), body).then(function (answer) {
      var value;
      try {
        value = parse(answer.text);
      } catch (error) {
        value = answer.text;
      }
      if (answer.ok) return value;
      throw value;
    }, function (error) {
      throw String(error && error.message || error);
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('the handler must be a function');
    var id = nextId++;
    var name = String(event);
    return invoke('plugin:event|listen', { event: name, handler: id }).then(function () {
      handlers.set(id, { event: name, handler: handler });
      return function unlisten() {
        if (!handlers.delete(id)) return Promise.resolve();
        return invoke('plugin:event|unlisten', { event: name, eventId: id });
      };
    });
  }

  // Called by the shell with an event for this page.
  function deliver(event, payload) {
    handlers.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try {
        entry.handler({ event: event, id: id, payload: payload });
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    });
  }

  var api = { invoke: invoke, listen: listen };
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.freeze(api);
  Object.defineProperty(window, '__brenvaleIpc', { value: api, enumerable: false });
})();
