// The page side of the shell's bridge, injected first into the main frame of every page.
// window.__brenvaleIpc.invoke(command, args) posts the arguments to the shell and resolves
// with the result or rejects with the error text; listen(event, handler) subscribes to the
// shell's events and resolves with a function that ends the subscription.
(function () {
  'use strict';
  if (window.__brenvaleIpc) return;

  var endpoint = 'brenvale-ipc://localhost/';
  // Taken now, before the page's own scripts run, so the page cannot swap them underneath.
  var send = window.fetch.bind(window);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var encode = encodeURIComponent;
  var handlers = new Map();
  var nextId = 1;

  function invoke(command, args) {
    var body;
    try {
      body = stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error && error.message || error));
    }
    return send(endpoint + encode(String(command)), {
      method: 'POST',
      body: body,
      cache: 'no-store'
    }).then(function (response) {
      return response.text().then(function (text) {
        var value;
        try {
          value = parse(text);
        } catch (error) {
          value = text;
        }
        if (response.ok) return value;
        throw value;
      });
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
