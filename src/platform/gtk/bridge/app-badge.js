// The web's badging call for the panel: navigator.setAppBadge(contents) and
// navigator.clearAppBadge(), injected after the bridge into the main frame of the pages that
// the allow-list lets set the badge (other pages never get this script, so neither call
// exists there). They set the same launcher badge and tray tooltip as desktop_set_unread:
// a count, nothing for 0 or clearAppBadge(), and a badge without a number when no count is
// given. The argument is taken as the Badging API takes it (an unsigned long long with
// [EnforceRange]): converted to a number, cut to a whole one, and refused with a TypeError
// when it is not finite, below 0 or above 2^53 - 1.
(function () {
  'use strict';
  var ipc = window.__brenvaleIpc;
  // Defined whether or not the engine has calls of these names: only the shell's reach the
  // launcher and the tray.
  if (!ipc || typeof Navigator !== 'function') return;

  // Taken now, before the page's own scripts run.
  var invoke = ipc.invoke;
  var navigatorOfThisWindow = window.navigator;
  var Prom = Promise;
  var TypeErr = TypeError;
  var Exception = DOMException;
  var trunc = Math.trunc;
  var finite = isFinite;
  var defineProperty = Object.defineProperty;
  var LARGEST = 9007199254740991;

  // The unsigned long long of a call, or a TypeError; +value throws as the API's conversion
  // does for a Symbol or a BigInt.
  function count(value) {
    var number = +value;
    if (!finite(number)) throw new TypeErr('The badge must be a finite number');
    number = trunc(number);
    if (number < 0 || number > LARGEST) {
      throw new TypeErr('The badge must be a whole number from 0 to ' + LARGEST);
    }
    return number === 0 ? 0 : number;
  }

  // The call's promise: a TypeError for another `this` or a value the API refuses, else
  // settled when the shell has shown the badge.
  function badge(self, contentsOf) {
    return new Prom(function (resolve, reject) {
      if (self !== navigatorOfThisWindow) throw new TypeErr('Illegal invocation');
      invoke('desktop_set_app_badge', { contents: contentsOf() }).then(function () {
        resolve(undefined);
      }, function (error) {
        reject(new Exception(String(error), 'InvalidStateError'));
      });
    });
  }

  // No named parameter: the optional argument leaves the functions' length at 0, as the API's.
  function setAppBadge() {
    var args = arguments;
    return badge(this, function () {
      return args.length > 0 && args[0] !== undefined ? count(args[0]) : null;
    });
  }

  function clearAppBadge() {
    return badge(this, function () { return 0; });
  }

  [setAppBadge, clearAppBadge].forEach(function (method) {
    defineProperty(Navigator.prototype, method.name, {
      value: method, writable: true, enumerable: true, configurable: true
    });
  });
})();
