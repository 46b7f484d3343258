// The page's face (index.html): the choice of program, the Run and Fullscreen buttons, the status
// line, and the tab's title, address and icon following the program.

(function() {
  if (document.documentElement.dataset.face !== 'page') return;
  var choice = document.getElementById('program');
  var runButton = document.getElementById('run');
  var fullscreenButton = document.getElementById('fullscreen');
  var statusLine = document.getElementById('status');
  var stage = document.getElementById('stage');
  var icon = document.getElementById('icon');
  var screen = tunnelScreen;

  // The tab's icon: the first frame of the running program, a square from its middle as the
  // monitor shows it (a pixel 1.2 times as tall as wide), 32 pixels a side. It is made from the
  // screen page and the palette, not read back from the canvas, which would stall the GPU.
  var squareCanvas = document.createElement('canvas');
  squareCanvas.width = 240;
  squareCanvas.height = 200;
  var iconCanvas = document.createElement('canvas');
  iconCanvas.width = iconCanvas.height = 32;

  function drawIcon() {
    var square = new ImageData(240, 200);
    var pixels = new Uint32Array(square.data.buffer);
    var colours = new Uint32Array(TunnelMachine.colours.buffer, TunnelMachine.colours.byteOffset, 256);
    var page = TunnelMachine.page;
    for (var y = 0; y < 200; y++) {
      for (var x = 0; x < 240; x++) pixels[y * 240 + x] = colours[page[y * 320 + 40 + x]];
    }
    squareCanvas.getContext('2d').putImageData(square, 0, 0);
    var context = iconCanvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(squareCanvas, 0, 0, 32, 32);
    icon.href = iconCanvas.toDataURL('image/png');
  }

  screen.face = {
    ready: function() {
      screen.names.forEach(function(name) { choice.add(new Option(name, name)); });
      choice.disabled = runButton.disabled = false;
      var wanted = screen.programNamed(location.hash.slice(1));
      screen.start(wanted >= 0 ? wanted : 0);
    },
    started: function(name) {
      choice.value = name;
      document.title = name;
      runButton.textContent = 'Stop';
      statusLine.textContent = name + ' is running: a key or a tap on the picture ends it.';
      history.replaceState(null, '', '#' + name);
    },
    ended: function(name) {
      runButton.textContent = 'Run';
      statusLine.textContent = name + ' has ended. Enter or a tap on the screen runs it again.';
    },
    frame: function(frame) {
      if (frame === 1) drawIcon();
    },
    failure: function(line) {
      statusLine.textContent = line;
    },
  };

  function chosen() { return Math.max(0, screen.names.indexOf(choice.value)); }

  choice.addEventListener('change', function() { screen.start(chosen()); });
  runButton.addEventListener('click', function() {
    if (screen.running) {
      TunnelMachine.keystroke();
    } else {
      screen.start(chosen());
    }
  });
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener('click', function() {
    var request = document.fullscreenElement ? document.exitFullscreen() : stage.requestFullscreen();
    Promise.resolve(request).catch(function() {}).then(function() {
      (screen.running ? TunnelMachine.canvas : document.getElementById('text')).focus();
    });
  });
})();
