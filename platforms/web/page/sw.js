// The service worker: keeps every file of the page, all of one version together, so that the
// page and the embed open and run with no network. The build writes in the version and the files
// (service_worker.cmake). When the files change, a visit fetches the new version whole in the
// background, and it serves the visits after that, from the moment no tab holds the old one.
var version = '@TUNNEL_PAGE_VERSION@';
var files = [@TUNNEL_PAGE_FILES@];
// Caches belong to the origin, and other copies of the page may live on it in other folders.
var prefix = 'tunnel ' + registration.scope + ' ';

// All the files or none: a version that cannot be fetched whole (a file missing on the server, the
// network lost midway) leaves no cache behind, and its service worker is thrown away.
self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(prefix + version).then(function(cache) {
    // Checked with the server, not taken as they are from the browser's HTTP cache, which may still
    // hold an older file.
    return cache.addAll(files.map(function(file) { return new Request(file, {cache: 'no-cache'}); }));
  }).catch(function(error) {
    return caches.delete(prefix + version).then(function() { throw error; });
  }));
});

// The versions before this one go.
self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(name) {
      return name.startsWith(prefix) && name !== prefix + version;
    }).map(function(name) { return caches.delete(name); }));
  }));
});

// Every file of the page from the cache, whatever the query; the folder itself is its index.html.
// Anything else from the network.
self.addEventListener('fetch', function(event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== location.origin) return;
  url.hash = '';
  url.search = '';
  if (url.href === registration.scope) url.href += 'index.html';
  event.respondWith(caches.open(prefix + version).then(function(cache) {
    return cache.match(url.href);
  }).then(function(response) {
    return response || fetch(request);
  }));
});
