// The embed's face (embed.html): one program in whatever box the page around it gives the frame,
// started when it is scrolled into view, its clock stopped while it is out of view. The address
// names the program (glowtunnel if none) and, with `restart`, has it run again a few seconds after a
// key or a tap has ended it (`restart=S`: after S seconds, 1 to 3600):
//   embed.html#bandtunnel   embed.html#bandtunnel&restart   embed.html#bandtunnel&restart=20

(function() {
  if (document.documentElement.dataset.face !== 'embed') return;
  var screen = tunnelScreen;
  screen.embedded = true;

  var options = location.hash.slice(1).split('&');
  var restartSeconds = 0;

  // What the user wrote, decoded, cut at `length` characters.
  function quoted(text, length) {
    return '"' + Array.from(screen.decoded(text)).slice(0, length).join('') + '"';
  }

  options.slice(1).forEach(function(option) {
    var restart = /^restart(?:=(\d{1,4}))?$/.exec(option);
    if (restart) {
      restartSeconds = restart[1] ? Math.min(Math.max(Number(restart[1]), 1), 3600) : 5;
    } else if (option) {
      console.warn('embed.html: ' + quoted(option, 40) + ' is no option, left out (restart, or restart=S for 1 to 3600 s)');
    }
  });

  var program = 0;
  var ready = false;
  var inView = false;
  var due = true;     // the program is to start as soon as it is in view
  var timer = 0;      // the restart's

  function startIfDue() {
    if (ready && inView && due && !screen.running) {
      due = false;
      screen.start(program);
    }
  }

  screen.face = {
    // No program named runs glowtunnel; a name that is none runs nothing and says so.
    ready: function() {
      program = options[0] ? screen.programNamed(options[0]) : 0;
      if (program < 0) {
        var line = 'embed.html: no program ' + quoted(options[0], 30);
        console.warn(line);
        screen.say([line + '. The programs:', screen.names.join(' ')]);
        return;
      }
      ready = true;
      startIfDue();
    },
    started: function() {
      clearTimeout(timer);
      due = false;
    },
    ended: function() {
      if (!restartSeconds) return null;
      timer = setTimeout(function() {
        due = true;
        startIfDue();
      }, restartSeconds * 1000);
      return 'It runs again in ' + restartSeconds + (restartSeconds === 1 ? ' second' : ' seconds') +
             '; Enter or a tap runs it now.';
    },
  };

  // In view as soon as a pixel of the picture's box is on the screen.
  new IntersectionObserver(function(entries) {
    inView = entries[entries.length - 1].isIntersecting;
    screen.pause(!inView);
    startIfDue();
  }).observe(document.getElementById('monitor'));
})();
