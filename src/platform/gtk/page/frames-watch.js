// The program's watch in every frame of the main window's pages, in a script world of the
// program's own that the page's scripts cannot enter. It tells the program which documents the
// frames hold (each by an id it makes up, with the document's origin as the engine gives it
// to this world), and in a document of another origin it keeps media with sound from
// starting before the user has interacted with that document, as a browser does: the engine
// applies the main frame's autoplay rule to every frame. `OWN_ORIGINS` is put before this
// script by the program: the origins of the built-in and panel pages.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var shell = handlers && handlers.brenvaleFrames;
  if (!shell) return;
  var origin = String(self.origin);
  var id = Math.random().toString(36).slice(2) + '-' + Date.now().toString(36);
  var own = OWN_ORIGINS.indexOf(origin) >= 0;

  function tell(kind) {
    try {
      shell.postMessage([kind, id, origin]);
    } catch (error) {
      // The handler is gone: the program is going away.
    }
  }

  tell('here');
  window.addEventListener('pagehide', function () { tell('gone'); }, true);
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) tell('here');
  }, true);
  if (own) return;

  var activation = navigator.userActivation;
  function hush(event) {
    var media = event.target;
    if (!(media instanceof HTMLMediaElement)) return;
    if (activation && activation.hasBeenActive) return;
    if (media.paused || media.muted || media.volume === 0) return;
    media.pause();
  }
  // Media events do not bubble: caught on their way down.
  ['play', 'playing', 'volumechange'].forEach(function (type) {
    window.addEventListener(type, hush, true);
  });
})();
