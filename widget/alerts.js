// Alerts: the page's thresholds checked by the core on a timer, and what the core evaluates
// when the user clicks one of its notifications: "skipOnShow = true; showWindow(N);".
(function () {
  'use strict';
  // The views by the number a notification's click names.
  var windows = ['processor', 'memory', 'storage', 'sensors', 'network', 'battery'];
  // Load average, free megabytes, degrees Celsius, battery percent; 0 switches one off.
  // A setting kept in the page's storage ("vardle.alerts": [load, memory, temp, battery]).
  var DEFAULTS = [0, 100, 90, 10];
  var INTERVAL = 10000;

  // The unit the page shows temperatures in; the core reads it for the temperature alert.
  window.unitType = 'C';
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
  };

  function thresholds() {
    try {
      var kept = JSON.parse(window.localStorage.getItem('vardle.alerts'));
      if (Array.isArray(kept) && kept.length === 4) return kept.map(Number);
    } catch (error) {
      // a broken setting falls back to the defaults
    }
    return DEFAULTS;
  }

  // The widget layer's "awake": the page brings itself forward as far as a browser allows.
  Vardle.on('notification', function (name) {
    if (name === 'com.apple.dashboard.awake') window.focus();
  });

  Vardle.alerts = {
    start: function (core) {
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
