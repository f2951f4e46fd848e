// The demo panel's service worker: it shows notifications the way chat apps do and, when one
// is clicked, tells the panel's pages which route it carried and brings one of them forward.
'use strict';

self.addEventListener('install', function () { self.skipWaiting(); });
self.addEventListener('activate', function (event) { event.waitUntil(self.clients.claim()); });

self.addEventListener('message', function (event) {
  var data = event.data || {};
  var port = event.ports && event.ports[0];
  if (data.type !== 'notify') return;
  event.waitUntil(self.registration.showNotification(data.title, data.options).then(function () {
    if (port) port.postMessage({ ok: true });
  }, function (e) {
    if (port) port.postMessage({ ok: false, error: String(e) });
  }));
});

self.addEventListener('notificationclick', function (event) {
  var n = event.notification;
  n.close();
  event.waitUntil(self.clients.matchAll({ type: 'window', includeUncontrolled: true })
    .then(function (clients) {
      clients.forEach(function (client) {
        client.postMessage({ type: 'notificationclick', title: n.title,
                             route: n.data ? n.data.route : null });
      });
      if (clients.length && clients[0].focus) return clients[0].focus().catch(function () {});
    }));
});
