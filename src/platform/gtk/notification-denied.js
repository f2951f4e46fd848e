// Runs first in every document of every frame. An origin that holds no notification
// permission reads "default" in the engine, yet every request it makes is refused (by the
// program in the main frame, by the engine in a frame of another origin): it reads "denied",
// as in a browser that blocked it, so that the page does not keep asking.
(function () {
  'use strict';
  var N = window.Notification;
  if (typeof N !== 'function' || N.permission !== 'default') return;
  Object.defineProperty(N, 'permission', {
    configurable: true,
    enumerable: true,
    get: function () { return 'denied'; }
  });
  N.requestPermission = function (callback) {
    var answer = Promise.resolve('denied');
    if (typeof callback === 'function') answer.then(callback);
    return answer;
  };
  // The engine answers a frame's query as it would its page's: the same "denied" here.
  var permissions = navigator.permissions;
  if (!permissions || typeof permissions.query !== 'function') return;
  var query = permissions.query;
  permissions.query = function (descriptor) {
    var answer = query.apply(this, arguments);
    var name = descriptor && descriptor.name;
    if (name !== 'notifications' && name !== 'push') return answer;
    return answer.then(function (status) {
      Object.defineProperty(status, 'state', {
        configurable: true,
        get: function () { return 'denied'; }
      });
      return status;
    });
  };
})();
