// The browser's side of the platform: the picture on the canvas, the 70.086 Hz refresh clock and
// the keyboard buffer. The page (page.js) owns the elements and listens through `TunnelMachine.on`.

mergeInto(LibraryManager.library, {
  $TunnelMachine: {
    // A refresh of the 320x200 mode lasts 800 x 449 dots of the 25.175 MHz dot clock, in ms.
    refreshMillis: 800 * 449 / 25175,

    canvas: null,      // set by the page
    context: null,
    image: null,       // ImageData over the wasm's RGBA picture
    origin: 0,         // performance.now() of refresh 0: the switch to graphics
    refresh: 0,        // the last refresh a wait returned at
    frames: 0,         // frames shown since the switch to graphics
    keystrokes: 0,     // waiting in the keyboard buffer
    keyWaiter: null,   // wakes a ReadKeystroke that found the buffer empty
    holdAfter: 0,      // when > 0, the wait after that frame lasts until release()
    held: null,        // the wait being held
    waking: false,     // a resumption of the wasm is under way
    hostMillis: 0,     // time spent in the page during it, not in wasm
    // Per run, over the resumptions at the refreshes: each copies a frame to the screen page,
    // expands and shows it, tests for a key and draws the next frame. wasmMillis is all the time
    // spent in wasm, expansion and drawing included, and with Asyncify's unwinding and rewinding.
    stats: null,
    on: {},            // the page's listeners: graphics(), text(), frame(n), failure(line)

    // A keystroke on the page.
    keystroke: function() {
      TunnelMachine.keystrokes++;
      var waiter = TunnelMachine.keyWaiter;
      if (waiter) {
        TunnelMachine.keyWaiter = null;
        waiter();
      }
    },

    // Lets a held wait go on; it returns at the next refresh from now.
    release: function() {
      TunnelMachine.holdAfter = 0;
      var held = TunnelMachine.held;
      TunnelMachine.held = null;
      if (held) held();
    },

    // Runs a resumption of the wasm and books the time it takes.
    resume: function(wakeUp) {
      var stats = TunnelMachine.stats;
      TunnelMachine.hostMillis = 0;
      TunnelMachine.waking = true;
      var start = performance.now();
      wakeUp();
      var spent = performance.now() - start;
      TunnelMachine.waking = false;
      stats.wakes++;
      stats.wasmMillis += spent - TunnelMachine.hostMillis;
      stats.hostMillis += TunnelMachine.hostMillis;
    },
  },

  tunnel_enter_graphics__deps: ['$TunnelMachine'],
  tunnel_enter_graphics: function(pixels) {
    var machine = TunnelMachine;
    machine.context = machine.context || machine.canvas.getContext('2d', {alpha: false});
    machine.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, 320 * 200 * 4), 320, 200);
    machine.origin = performance.now();
    machine.refresh = 0;
    machine.frames = 0;
    machine.stats = {wakes: 0, wasmMillis: 0, renderMillis: 0, expansionMillis: 0, hostMillis: 0};
    if (machine.on.graphics) machine.on.graphics();
  },

  tunnel_enter_text__deps: ['$TunnelMachine'],
  tunnel_enter_text: function() {
    if (TunnelMachine.on.text) TunnelMachine.on.text();
  },

  // Returns at the start of the next refresh on the grid of absolute times from `origin`: a late
  // frame (a busy or hidden tab, a frozen page) waits for the refresh after now, so the program
  // carries on at its pace with no burst of frames to catch up. Each refresh is returned at once
  // at most, even if the timer fires a little early.
  tunnel_wait_refresh__deps: ['$TunnelMachine', '$Asyncify'],
  tunnel_wait_refresh: function(renderMillis) {
    var machine = TunnelMachine;
    // Asyncify calls this once to suspend and once more when it rewinds: book the first only.
    if (machine.waking && Asyncify.state === Asyncify.State.Normal) machine.stats.renderMillis += renderMillis;
    return Asyncify.handleSleep(function(wakeUp) {
      function arm() {
        var now = performance.now();
        var next = Math.floor((now - machine.origin) / machine.refreshMillis) + 1;
        machine.refresh = Math.max(machine.refresh + 1, next);
        var delay = machine.origin + machine.refresh * machine.refreshMillis - now;
        setTimeout(function() { machine.resume(wakeUp); }, delay);
      }
      if (machine.holdAfter > 0 && machine.frames >= machine.holdAfter) {
        machine.held = arm;
      } else {
        arm();
      }
    });
  },

  tunnel_show_frame__deps: ['$TunnelMachine'],
  tunnel_show_frame: function(expansionMillis) {
    var machine = TunnelMachine;
    var start = performance.now();
    machine.context.putImageData(machine.image, 0, 0);
    machine.frames++;
    if (machine.waking) machine.stats.expansionMillis += expansionMillis;
    if (machine.on.frame) machine.on.frame(machine.frames);
    machine.hostMillis += performance.now() - start;
  },

  tunnel_key_waiting__deps: ['$TunnelMachine'],
  tunnel_key_waiting: function() {
    return TunnelMachine.keystrokes > 0 ? 1 : 0;
  },

  tunnel_wait_keystroke__deps: ['$TunnelMachine', '$Asyncify'],
  tunnel_wait_keystroke: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var machine = TunnelMachine;
      function take() {
        machine.keystrokes--;
        wakeUp();
      }
      if (machine.keystrokes > 0) {
        take();
      } else {
        machine.keyWaiter = take;
      }
    });
  },

  tunnel_report_failure__deps: ['$TunnelMachine'],
  tunnel_report_failure: function(program, reason) {
    var line = UTF8ToString(program) + ': ' + UTF8ToString(reason);
    console.error(line);
    if (TunnelMachine.on.failure) TunnelMachine.on.failure(line);
  },
});
