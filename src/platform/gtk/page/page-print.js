// The panel's window.print(), injected after the bridge into the main frame of the pages that
// the allow-list lets print: it hands the request to the shell, which opens the desktop's
// print dialog for this page. The engine's own print request names no frame, so the shell
// takes no other (a frame's print() opens nothing). The dialog does not hold the page's
// script up: window.print() returns at once, and the page is printed as it is when the user
// confirms.
(function () {
  'use strict';
  var ipc = window.__brenvaleIpc;
  if (!ipc) return;
  var invoke = ipc.invoke;

  function print() {
    invoke('desktop_print', {}).catch(function () {});
  }

  Object.defineProperty(window, 'print', {
    value: print, writable: true, enumerable: true, configurable: true
  });
})();
