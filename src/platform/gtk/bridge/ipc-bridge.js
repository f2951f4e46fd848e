// The page side of the shell's bridge, injected first into the main frame of every page the
// shell trusts. window.__brenvaleIpc.invoke(command, args) resolves with the result or
// rejects with the error text; listen(event, handler) subscribes to the shell's events and
// resolves with a function that ends the subscription.
// A call is handed, as a "brenvale-ipc-request" event on the document, to the bridge's relay
// (ipc-relay.js), which the shell runs in its own script world of this frame: only that world
// reaches the shell's message handler, and the relay names the frame's origin as the engine
// has it there, out of the page's reach. The shell checks that origin against the page the
// view shows before the access check. Neither the events nor the handler are governed by the
// page's Content-Security-Policy.
(function () {
  'use strict';
  if (window.__brenvaleIpc) return;

  // Taken now, before the page's own scripts run, so the page cannot swap them underneath.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listenOn = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent;
  var Str = String;
  var doc = document;
  var handlers = new Map();
  var nextId = 1;
  var calls = new Map();
  var nextCall = 1;

  // The relay's answer: "<id>:<r|e|x><text>", r a result, e a refusal (both JSON), x a
  // failure of the road itself (plain text).
  listenOn.call(doc, 'brenvale-ipc-reply', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var colon = detail.indexOf(':');
    var id = +detail.slice(0, colon);
    var call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    var kind = detail.charAt(colon + 1);
    var text = detail.slice(colon + 2);
    if (kind === 'x') {
      call.reject(text);
      return;
    }
    var value;
    try {
      value = parse(text);
    } catch (error) {
      value = text;
    }
    if (kind === 'r') call.resolve(value);
    else call.reject(value);
  });

  function invoke(command, args) {
    var body;
    try {
      body = stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(Str(error && error.message || error));
    }
    var name = Str(command);
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      calls.set(id, { resolve: resolve, reject: reject });
      // "<id>:<length of the name>:<name><arguments>"
      var request = new Custom('brenvale-ipc-request', {
        cancelable: true,
        detail: id + ':' + name.length + ':' + name + body
      });
      // The relay cancels the event to say that it has the call.
      if (dispatch.call(doc, request)) {
        calls.delete(id);
        reject('the bridge is not reachable');
      }
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('the handler must be a function');
    var id = nextId++;
    var name = Str(event);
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
