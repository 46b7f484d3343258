// The service worker: keeps every file of the page, all of one version together, so that the
// page and the embed open and run with no network. The build writes in the version and the files
// with their SHA-256 digests (service_worker.cmake). When the files change, a visit fetches the new
// version whole in the background, and it serves the visits after that, from the moment no tab
// holds the old one.
var version = '@TUNNEL_PAGE_VERSION@';
var files = {@TUNNEL_PAGE_FILES@
};
// Caches belong to the origin, and other copies of the page may live on it in other folders.
var prefix = 'tunnel ' + registration.scope + ' ';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), function(byte) { return byte.toString(16).padStart(2, '0'); }).join('');
}

// A file of this version from the server, checked against its digest: a server updated file by
// file may still hold an older (or already a newer) one.
function fetchChecked(name) {
  // Checked with the server, not taken as it is from the browser's HTTP cache, which may still hold
  // an older file.
  return fetch(new Request(name, {cache: 'no-cache'})).then(function(response) {
    if (!response.ok) throw new Error(name + ': ' + response.status + ' from the server');
    return response.clone().arrayBuffer().then(function(body) {
      return crypto.subtle.digest('SHA-256', body);
    }).then(function(digest) {
      if (hex(digest) !== files[name]) throw new Error(name + ' on the server is not the one of version ' + version);
      return response;
    });
  });
}

// All the files of this version or none: a version that cannot be fetched whole (a file missing on
// the server, or not yet or no longer this version's, the network lost midway) leaves no cache
// behind, and its service worker is thrown away; the next visit tries again.
self.addEventListener('install', function(event) {
  var names = Object.keys(files);
  event.waitUntil(Promise.all(names.map(fetchChecked)).then(function(responses) {
    return caches.open(prefix + version).then(function(cache) {
      return Promise.all(responses.map(function(response, i) { return cache.put(names[i], response); }));
    });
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
