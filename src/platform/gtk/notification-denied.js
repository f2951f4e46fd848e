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
})();
