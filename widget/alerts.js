// Alerts: the page's thresholds checked by the core on a timer, and what the core evaluates
// when the user clicks one of its notifications: "skipOnShow = true; showWindow(N);".
(function () {
  'use strict';
  // The views by the number a notification's click names.
  var windows = ['processor', 'memory', 'storage', 'sensors', 'network', 'battery'];
  var INTERVAL = 10000;

  // The unit the page shows temperatures in (a setting); the core reads it for the
  // temperature alert.
  window.skipOnShow = false;

  window.showWindow = function (n) {
    var id = windows[n];
    var section = id && document.getElementById('view-' + id);
    if (!section) return;
    document.querySelectorAll('.view.shown').forEach(function (e) {
      e.classList.remove('shown');
    });
    section.classList.add('shown');
    section.scrollIntoView({ behavior: window.skipOnShow ? 'auto' : 'smooth', block: 'nearest' });
    window.skipOnShow = false;
    Vardle.emit('shown', id);
  };

  // Load average, free megabytes, degrees Celsius, battery percent, from the settings; 0
  // switches one off.
  function thresholds() {
    var a = Vardle.settings.get().alerts;
    return [a.load, a.memory, a.temperature, a.battery];
  }

  // The widget layer's "awake": the page brings itself forward as far as a browser allows.
  Vardle.on('notification', function (name) {
    if (name === 'com.apple.dashboard.awake') window.focus();
  });

  // The widget's own version, which the maker's newest is compared with.
  var VERSION = '1.96';

  function newer(theirs, ours) {
    var a = String(theirs).split('.').map(Number);
    var b = ours.split('.').map(Number);
    if (a.some(isNaN)) return false;  // "?.?": the answer could not be read
    for (var i = 0; i < Math.max(a.length, b.length); ++i) {
      var x = a[i] || 0, y = b[i] || 0;
      if (x !== y) return x > y;
    }
    return false;
  }

  // The core's answer to checkForUpdates: an array holding the version text.
  Vardle.on('version', function (answer) {
    var version = Array.isArray(answer) ? answer[0] : answer;
    var note = document.getElementById('update');
    if (!note || !newer(version, VERSION)) return;
    note.hidden = false;
    note.textContent = 'A newer version of the widget is out: ' + version;
  });

  Vardle.alerts = {
    start: function (core) {
      if (Vardle.has(core, 'checkForUpdates')) core.checkForUpdates();
      if (!Vardle.has(core, 'checkGrowlUpdates____')) return;
      var check = function () {
        var t = thresholds();
        core.checkGrowlUpdates____(t[0], t[1], t[2], t[3]);
      };
      check();
      setInterval(check, INTERVAL);
    }
  };
})();
