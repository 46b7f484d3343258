// What the page (index.html) and the embed (embed.html) share: running a program on the canvas,
// keys and taps, the text screen it leaves behind, the screen kept awake while it runs, the service
// worker that keeps the page's files for use offline, and a small hook for tests. Appended to the wasm's loader before page.js and embed.js, the two faces, so that
// all share its scope (ccall, TunnelMachine); each face sets `tunnelScreen.face` on its own
// document.

var tunnelScreen = (function() {
  var monitor = document.getElementById('monitor');
  var textScreen = document.getElementById('text');

  var screen = {
    names: [],
    current: -1,      // the program running or last run
    running: false,
    embedded: false,  // set by the embed, whose programs start on their own
    // The face's listeners: ready(), started(name), ended(name, code) (the text screen's last
    // line, or nothing for the usual one), frame(n), failure(line).
    face: {},
    start: start,
    stop: stop,
    pause: pause,
    say: say,
    decoded: decoded,
    programNamed: programNamed,
  };
  var next = -1;         // the program to start once the running one has ended
  var exitCode = null;   // of the last run
  var runs = 0;          // programs started since the page loaded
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

  TunnelMachine.canvas = document.getElementById('picture');

  function hex(crc) { return (crc >>> 0).toString(16).padStart(8, '0'); }
  function screenCrc() { return hex(Module['_TunnelScreenCrc']()); }

  function showText(lines) {
    textScreen.textContent = lines.join('\n');
    textScreen.hidden = false;
  }

  // Lines on the text screen in place of the picture, when nothing runs.
  function say(lines) {
    TunnelMachine.canvas.hidden = true;
    showText(lines.concat(['']));
  }

  // A part of the address (after '#') as the user wrote it: URL-decoded where it is encoded (the
  // browser encodes what is not ASCII), control characters shown as U+FFFD. Only ever shown as text.
  function decoded(text) {
    try {
      text = decodeURIComponent(text);
    } catch (notEncoded) {
      // a lone '%': as it is
    }
    return text.replace(/[\u0000-\u001f\u007f-\u009f]/g, '\ufffd');
  }

  // The index of the program an address names (URL-encoded or not), or -1.
  function programNamed(text) {
    return screen.names.indexOf(decoded(text));
  }

  // Moves the keyboard focus; in an embed only while its frame has the focus, so that a program
  // starting on its own does not take the keys from the page around it.
  function focus(element) {
    if (!screen.embedded || document.hasFocus()) element.focus();
  }

  TunnelMachine.on = {
    graphics: function() {
      textScreen.hidden = true;
      TunnelMachine.canvas.hidden = false;
    },
    text: function() {
      TunnelMachine.canvas.hidden = true;
      showText([]);  // the mode switch clears the screen
    },
    frame: function(frame) {
      if (firstFrameMillis === null) firstFrameMillis = performance.now();
      if (watched.has(frame)) crcs[frame] = screenCrc();
      if (screen.face.frame) screen.face.frame(frame);
    },
    failure: function(line) {
      if (screen.face.failure) screen.face.failure(line);
    },
  };

  function start(index) {
    if (screen.running) {
      // End the running program as a keystroke would; the chosen one starts when it has ended.
      next = index;
      TunnelMachine.keystroke();
      return;
    }
    screen.current = index;
    screen.running = true;
    runs++;
    exitCode = null;
    crcs = {};
    TunnelMachine.keystrokes = 0;  // a new program starts with an empty keyboard buffer
    if (screen.face.started) screen.face.started(screen.names[index]);
    TunnelMachine.canvas.hidden = false;
    focus(TunnelMachine.canvas);
    keepAwake();
    ccall('TunnelRun', 'number', ['number'], [index], {async: true}).then(ended);
  }

  // Ends the running program as a keystroke would, and any start that waited for it.
  function stop() {
    next = -1;
    if (screen.running) TunnelMachine.keystroke();
  }

  // Stops the program's clock, or starts it again (TunnelMachine.pause), and the wake lock with it.
  function pause(paused) {
    TunnelMachine.pause(paused);
    keepAwake();
  }

  function ended(code) {
    screen.running = false;
    exitCode = code;
    keysLeft = TunnelMachine.keystrokes;
    if (next >= 0) {
      var index = next;
      next = -1;
      start(index);
      return;
    }
    keepAwake();
    var name = screen.names[screen.current];
    var last = screen.face.ended && screen.face.ended(name, code);
    showText([name + ' has ended (exit code ' + code + ').', '', last || 'Press Enter or tap here to run it again.', '']);
    focus(textScreen);
  }

  function isControl(element) {
    return element instanceof HTMLSelectElement || element instanceof HTMLButtonElement ||
           element instanceof HTMLInputElement;
  }

  document.addEventListener('keydown', function(event) {
    if (isControl(event.target) || modifiers.has(event.key) || isBrowsers(event)) return;
    if (screen.running) {
      TunnelMachine.keystroke();
      if (event.target === TunnelMachine.canvas && !event.altKey) event.preventDefault();
    } else if (screen.current >= 0 && event.key === 'Enter' && !event.repeat) {
      event.preventDefault();
      start(screen.current);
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

  // A tap or a click: on the picture a keystroke, on the text screen a new run. Heard on the
  // monitor, since the canvas is replaced when its WebGL context is lost.
  monitor.addEventListener('click', function(event) {
    if (event.target === TunnelMachine.canvas) {
      if (screen.running) TunnelMachine.keystroke();
    } else if (event.target === textScreen && !screen.running && screen.current >= 0) {
      start(screen.current);
    }
  });

  // The screen kept awake (the Screen Wake Lock API, where the browser has it) while a program
  // runs, unless its clock is stopped, and in full screen. The browser lets go of the lock when the tab is hidden; it is taken
  // again when the tab is shown. In an embed, only where the page around it allows it
  // (allow="screen-wake-lock"): Chromium says so in advance, and asking anyway is logged as an error.
  var wakeLock = null;  // the lock held
  var asking = false;   // a request is under way
  var policy = document.featurePolicy;
  var mayKeepAwake = navigator.wakeLock && !(policy && !policy.allowsFeature('screen-wake-lock'));
  function keepAwake() {
    if (!mayKeepAwake) return;
    var wanted = ((screen.running && !TunnelMachine.paused) || document.fullscreenElement) &&
                 document.visibilityState === 'visible';
    if (wanted && !wakeLock && !asking) {
      asking = true;
      navigator.wakeLock.request('screen').then(function(lock) {
        asking = false;
        wakeLock = lock;
        lock.addEventListener('release', function() {
          if (wakeLock === lock) wakeLock = null;
        });
        keepAwake();  // what is wanted may have changed meanwhile
      }, function() {
        asking = false;  // refused: not allowed here, or the tab was hidden meanwhile
      });
    } else if (!wanted && wakeLock) {
      var lock = wakeLock;
      wakeLock = null;
      lock.release().catch(function() {});
    }
  }
  document.addEventListener('visibilitychange', keepAwake);
  document.addEventListener('fullscreenchange', keepAwake);

  // The page's files kept for use offline (sw.js), registered once everything else has loaded. A
  // page that an earlier visit's worker served asks at once whether the files have changed since
  // (the browser would ask too, but in its own time), so that the next visit has the new version.
  if ('serviceWorker' in navigator) {
    addEventListener('load', function() {
      var served = navigator.serviceWorker.controller !== null;
      navigator.serviceWorker.register('sw.js').then(function(registration) {
        if (served) return registration.update();
      }).catch(function() {});  // offline, or no service workers for this page
    });
  }

  Module['onRuntimeInitialized'] = function() {
    var count = Module['_TunnelProgramCount']();
    for (var i = 0; i < count; i++) screen.names.push(UTF8ToString(Module['_TunnelProgramName'](i)));
    var setup = window['tunnelTestSetup'];  // a test's settings for the first run
    if (setup) {
      watched = new Set(setup['watch'] || []);
      TunnelMachine.holdAfter = setup['holdAfter'] || 0;
      TunnelMachine.preserveDrawingBuffer = !!setup['preserveDrawingBuffer'];
    }
    if (screen.face.ready) screen.face.ready();
  };

  // For tests: what is running and how it is shown, the screen page's CRC-32 and the canvas's
  // pixels, the CRCs of chosen frames as they are shown, and a hold after a given frame.
  window['tunnelTest'] = {
    'state': function() {
      return {
        'ready': screen.names.length > 0,
        'program': screen.current >= 0 ? screen.names[screen.current] : null,
        'running': screen.running,
        'runs': runs,
        'frames': TunnelMachine.frames,
        'refreshMillis': TunnelMachine.refreshMillis,
        'held': TunnelMachine.held !== null,
        'paused': TunnelMachine.paused,
        'presentation': TunnelMachine.present && TunnelMachine.present.kind,
        'renderer': TunnelMachine.renderer,
        'awake': wakeLock !== null,
        'keysWaiting': TunnelMachine.keystrokes,
        'exitCode': exitCode,
        'keysLeft': keysLeft,
        'firstFrameMillis': firstFrameMillis,
        'text': textScreen.hidden ? null : textScreen.textContent,
      };
    },
    'crc': screenCrc,
    'pixels': function() { return Array.from(TunnelMachine.present.read()); },
    'watch': function(frames) { watched = new Set(frames); },
    'crcs': function() { return crcs; },
    'holdAfter': function(frame) { TunnelMachine.holdAfter = frame; },
    'release': function() { TunnelMachine.release(); },
    'stats': function() { return TunnelMachine.stats; },
  };

  return screen;
})();
