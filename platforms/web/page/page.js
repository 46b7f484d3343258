// The page: the choice of program, running it on the canvas, keys and taps, the text screen it
// leaves behind, the tab's title and icon, and a small hook for tests. Appended to the wasm's loader,
// so it shares its scope (ccall, TunnelMachine).

(function() {
  var canvas = document.getElementById('picture');
  var textScreen = document.getElementById('text');
  var choice = document.getElementById('program');
  var runButton = document.getElementById('run');
  var fullscreenButton = document.getElementById('fullscreen');
  var statusLine = document.getElementById('status');
  var stage = document.getElementById('stage');
  var icon = document.getElementById('icon');

  var names = [];
  var current = -1;      // the program running or last run
  var running = false;
  var next = -1;         // the program to start once the running one has ended
  var exitCode = null;   // of the last run
  var keysLeft = 0;      // keystrokes still in the buffer when the last run ended
  var firstFrameMillis = null;  // performance.now() of the first frame after the page loaded
  var watched = new Set();
  var crcs = {};

  // Keys that do not put a keystroke in the buffer when pressed on their own.
  var modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock',
                           'Fn', 'FnLock', 'Hyper', 'Super', 'OS']);
  // Keys that stay the browser's: reload, full screen, its developer tools and moving the focus.
  // So do all keys with Ctrl or Meta (Cmd), its shortcuts, but not AltGr, which some systems report
  // as Ctrl and Alt together.
  var browserKeys = new Set(['F5', 'F11', 'F12', 'Tab']);

  function isBrowsers(event) {
    return browserKeys.has(event.key) || event.metaKey ||
           (event.ctrlKey && !(event.getModifierState && event.getModifierState('AltGraph')));
  }

  // The text screen has a column an 80th of the picture's width wide, in whatever monospace font
  // this browser has: its advance per em, measured once.
  (function() {
    var probe = document.createElement('span');
    probe.style.cssText = 'position: absolute; visibility: hidden; white-space: pre; font: 100px monospace';
    probe.textContent = 'M'.repeat(80);
    document.body.appendChild(probe);
    var advance = probe.getBoundingClientRect().width / 8000;
    probe.remove();
    if (advance > 0) textScreen.style.setProperty('--advance', advance);
  })();

  // The tab's icon: the first frame of the running program, a square from its middle as the
  // monitor shows it (a pixel 1.2 times as tall as wide), 32 pixels a side.
  var iconCanvas = document.createElement('canvas');
  iconCanvas.width = iconCanvas.height = 32;

  function drawIcon() {
    var context = iconCanvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(canvas, 40, 0, 240, 200, 0, 0, 32, 32);
    icon.href = iconCanvas.toDataURL('image/png');
  }

  TunnelMachine.canvas = canvas;

  function hex(crc) { return (crc >>> 0).toString(16).padStart(8, '0'); }
  function screenCrc() { return hex(Module['_TunnelScreenCrc']()); }

  function showText(lines) {
    textScreen.textContent = lines.join('\n');
    textScreen.hidden = false;
  }

  TunnelMachine.on = {
    graphics: function() {
      textScreen.hidden = true;
      canvas.hidden = false;
    },
    text: function() {
      canvas.hidden = true;
      showText([]);  // the mode switch clears the screen
    },
    frame: function(frame) {
      if (firstFrameMillis === null) firstFrameMillis = performance.now();
      if (frame === 1) drawIcon();
      if (watched.has(frame)) crcs[frame] = screenCrc();
    },
    failure: function(line) {
      statusLine.textContent = line;
    },
  };

  function start(index) {
    if (running) {
      // End the running program as a keystroke would; the chosen one starts when it has ended.
      next = index;
      TunnelMachine.keystroke();
      return;
    }
    current = index;
    running = true;
    exitCode = null;
    crcs = {};
    TunnelMachine.keystrokes = 0;  // a new program starts with an empty keyboard buffer
    choice.value = names[index];
    document.title = names[index];
    runButton.textContent = 'Stop';
    statusLine.textContent = names[index] + ' is running: a key or a tap on the picture ends it.';
    history.replaceState(null, '', '#' + names[index]);
    canvas.hidden = false;
    canvas.focus();
    ccall('TunnelRun', 'number', ['number'], [index], {async: true}).then(ended);
  }

  function ended(code) {
    running = false;
    exitCode = code;
    keysLeft = TunnelMachine.keystrokes;
    if (next >= 0) {
      var index = next;
      next = -1;
      start(index);
      return;
    }
    var name = names[current];
    runButton.textContent = 'Run';
    statusLine.textContent = name + ' has ended. Enter or a tap on the screen runs it again.';
    showText([name + ' has ended (exit code ' + code + ').', '', 'Press Enter or tap here to run it again.', '']);
    textScreen.focus();
  }

  function chosen() { return Math.max(0, names.indexOf(choice.value)); }

  function isControl(element) {
    return element instanceof HTMLSelectElement || element instanceof HTMLButtonElement ||
           element instanceof HTMLInputElement;
  }

  document.addEventListener('keydown', function(event) {
    if (isControl(event.target) || modifiers.has(event.key) || isBrowsers(event)) return;
    if (running) {
      TunnelMachine.keystroke();
      if (event.target === canvas && !event.altKey) event.preventDefault();
    } else if (current >= 0 && event.key === 'Enter' && !event.repeat) {
      event.preventDefault();
      start(current);
    }
  });

  // The focus ring shows where keys go once keys are in use: not after a tap or a click, nor at
  // first where the pointer cannot hover (a finger).
  var root = document.documentElement;
  root.classList.toggle('pointer', matchMedia('(hover: none)').matches);
  document.addEventListener('pointerdown', function() { root.classList.add('pointer'); }, true);
  document.addEventListener('keydown', function(event) {
    if (!modifiers.has(event.key)) root.classList.remove('pointer');
  }, true);

  // A tap or a click: on the picture a keystroke, on the text screen a new run.
  canvas.addEventListener('click', function() {
    if (running) TunnelMachine.keystroke();
  });
  textScreen.addEventListener('click', function() {
    if (!running && current >= 0) start(current);
  });

  choice.addEventListener('change', function() { start(chosen()); });
  runButton.addEventListener('click', function() {
    if (running) {
      TunnelMachine.keystroke();
    } else {
      start(chosen());
    }
  });
  fullscreenButton.hidden = !document.fullscreenEnabled;
  fullscreenButton.addEventListener('click', function() {
    var request = document.fullscreenElement ? document.exitFullscreen() : stage.requestFullscreen();
    Promise.resolve(request).catch(function() {}).then(function() { (running ? canvas : textScreen).focus(); });
  });

  Module['onRuntimeInitialized'] = function() {
    var count = Module['_TunnelProgramCount']();
    for (var i = 0; i < count; i++) {
      names.push(UTF8ToString(Module['_TunnelProgramName'](i)));
      choice.add(new Option(names[i], names[i]));
    }
    choice.disabled = runButton.disabled = false;
    var setup = window['tunnelTestSetup'];  // a test's settings for the first run
    if (setup) {
      watched = new Set(setup['watch'] || []);
      TunnelMachine.holdAfter = setup['holdAfter'] || 0;
    }
    var wanted = names.indexOf(decodeURIComponent(location.hash.slice(1)));
    start(wanted >= 0 ? wanted : 0);
  };

  // For tests: what is running, the screen page's CRC-32, the CRCs of chosen frames as they are
  // shown, and a hold after a given frame.
  window['tunnelTest'] = {
    'state': function() {
      return {
        'program': current >= 0 ? names[current] : null,
        'running': running,
        'frames': TunnelMachine.frames,
        'held': TunnelMachine.held !== null,
        'keysWaiting': TunnelMachine.keystrokes,
        'exitCode': exitCode,
        'keysLeft': keysLeft,
        'firstFrameMillis': firstFrameMillis,
        'text': textScreen.hidden ? null : textScreen.textContent,
      };
    },
    'crc': screenCrc,
    'watch': function(frames) { watched = new Set(frames); },
    'crcs': function() { return crcs; },
    'holdAfter': function(frame) { TunnelMachine.holdAfter = frame; },
    'release': function() { TunnelMachine.release(); },
    'stats': function() { return TunnelMachine.stats; },
  };
})();
