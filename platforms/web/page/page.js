// The page's face (index.html): the programs to pick from, each a button with its still, title and
// summary; the Run/Stop and Fullscreen buttons and the status line; the keys' line where there is a
// keyboard; and the tab's title, address and icon following the program.
//
// One rule for the buttons: a program's button runs that program (ending the one that runs, if
// another; the one that runs goes on), and the Run/Stop button says what a click on it does now:
// Stop while a program runs, Run (the last one again) from the moment it has been told to end.

(function() {
  if (document.documentElement.dataset.face !== 'page') return;
  var root = document.documentElement;
  var runButton = document.getElementById('run');
  var fullscreenButton = document.getElementById('fullscreen');
  var statusLine = document.getElementById('status');
  var stage = document.getElementById('stage');
  var icon = document.getElementById('icon');
  var screen = tunnelScreen;
  var buttons = {};  // each program's button, by name
  Array.prototype.forEach.call(document.querySelectorAll('#programs button'), function(button) {
    buttons[button.dataset.program] = button;
  });

  function title(name) {
    var button = buttons[name];
    return button ? button.querySelector('.title').textContent : name;
  }

  // A keyboard: a pointer that hovers and points finely (a mouse, a touchpad), or a key pressed
  // (a phone with a keyboard). Only then the keys' line is shown and the status line speaks of keys.
  function keyboard() { return root.classList.contains('keyboard'); }
  root.classList.toggle('keyboard', matchMedia('(hover: hover) and (pointer: fine)').matches);
  document.addEventListener('keydown', function() {
    if (!keyboard()) {
      root.classList.add('keyboard');
      if (screen.running) showRunning(screen.names[screen.current]);
    }
  }, true);

  function showRunning(name) {
    statusLine.textContent = title(name) + ' is running: ' +
                             (keyboard() ? 'a key or a click on the picture ends it.' : 'a tap on the picture ends it.');
  }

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

  // The stills on the programs' buttons, from stills.bin (drawn by the build: platforms/web/stills.cpp,
  // which says how it is laid out). Without them, or without DecompressionStream, the buttons
  // keep their titles.
  function paintStills() {
    if (!window.DecompressionStream) return;
    fetch('stills.bin').then(function(response) {
      if (!response.ok) throw new Error(response.status + ' from the server');
      return new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
    }).then(function(buffer) {
      var bytes = new Uint8Array(buffer);
      var width = bytes[0] | bytes[1] << 8;
      var height = bytes[2] | bytes[3] << 8;
      var size = 768 + width * height;
      if (bytes.length !== 4 + screen.names.length * size) throw new Error('not the stills of these programs');
      screen.names.forEach(function(name, index) {
        var canvas = buttons[name] && buttons[name].querySelector('canvas');
        if (!canvas) return;
        var palette = 4 + index * size;
        var image = new ImageData(width, height);
        for (var p = 0, c; p < width * height; p++) {
          c = palette + bytes[palette + 768 + p] * 3;
          image.data[p * 4] = bytes[c];
          image.data[p * 4 + 1] = bytes[c + 1];
          image.data[p * 4 + 2] = bytes[c + 2];
          image.data[p * 4 + 3] = 255;
        }
        canvas.width = width;
        canvas.height = height;
        canvas.getContext('2d').putImageData(image, 0, 0);
      });
    }).catch(function(error) {
      console.warn('stills.bin: ' + error.message);
    });
  }

  screen.face = {
    ready: function() {
      screen.names.forEach(function(name) {
        if (buttons[name]) buttons[name].disabled = false;
      });
      runButton.disabled = false;
      paintStills();
      var wanted = screen.programNamed(location.hash.slice(1));
      screen.start(wanted >= 0 ? wanted : 0);
    },
    started: function(name) {
      Object.keys(buttons).forEach(function(other) {
        buttons[other].setAttribute('aria-current', String(other === name));
      });
      document.title = title(name) + ' · tunnel';
      runButton.textContent = 'Stop';
      showRunning(name);
      history.replaceState(null, '', '#' + name);
    },
    ended: function(name) {
      runButton.textContent = 'Run';
      statusLine.textContent = title(name) + ' has ended. ' +
                               (keyboard() ? 'Run, Enter or a click on the screen runs it again.' : 'Run or a tap on the screen runs it again.');
    },
    frame: function(frame) {
      if (frame === 1) drawIcon();
    },
    failure: function(line) {
      statusLine.textContent = line;
    },
  };

  Object.keys(buttons).forEach(function(name) {
    buttons[name].addEventListener('click', function() {
      var index = screen.names.indexOf(name);
      if (index < 0) return;
      if (screen.running && screen.current === index) {
        TunnelMachine.canvas.focus();  // it goes on
      } else {
        screen.start(index);
      }
    });
  });
  runButton.addEventListener('click', function() {
    if (runButton.textContent === 'Stop') {
      screen.stop();
      runButton.textContent = 'Run';
    } else {
      screen.start(Math.max(screen.current, 0));  // after the end of the one still ending, if any
      runButton.textContent = 'Stop';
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
