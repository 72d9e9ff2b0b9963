// Battery: the charge with its bar, the power state, the time to empty or to full, health,
// cycle count and voltage, and the charge of a wireless mouse and keyboard.
(function () {
  'use strict';
  var STATES = {
    '-1': 'Reading…',
    '0': 'No battery',
    '1': 'On battery',
    '2': 'Charging',
    '3': 'On external power'
  };
  var f = {};

  function percent(value) {
    var n = Number(value);
    return isFinite(n) ? Math.round(n) + '%' : '?';
  }

  // A device's charge: -1 when it could not be looked up, 0 when there is none.
  function device(value) {
    var n = Number(value);
    if (n < 0) return 'unavailable';
    if (!(n > 0)) return 'none';
    return percent(n);
  }

  function row(table, key, label, field) {
    var dt = Vardle.el('dt', 'key-' + key);
    dt.textContent = label;
    var dd = Vardle.el('dd', 'value', field);
    table.appendChild(dt);
    table.appendChild(dd);
    return dd;
  }

  Vardle.register({
    id: 'battery',
    title: 'Battery',
    // Charge and time move slowly; the panel also reads the wireless devices.
    interval: 5000,
    available: function (core) {
      return Vardle.has(core, 'updateBattery');
    },
    build: function (section) {
      var top = Vardle.el('div', 'headline');
      f.charge = Vardle.el('span', 'big', 'battery-charge');
      f.state = Vardle.el('span', 'dim', 'battery-state');
      top.appendChild(f.charge);
      top.appendChild(f.state);
      section.appendChild(top);

      var bar = Vardle.el('div', 'batbar', 'battery-bar');
      f.fill = Vardle.el('div', 'batfill');
      bar.appendChild(f.fill);
      section.appendChild(bar);
      f.bar = bar;

      var facts = Vardle.el('div', 'facts');
      [['time', 'battery-time', 'remaining'], ['health', 'battery-health', 'health'],
       ['cycles', 'battery-cycles', 'cycles'], ['voltage', 'battery-voltage', 'volts']]
        .forEach(function (c) {
          var box = Vardle.el('div', 'fact');
          f[c[0]] = Vardle.el('span', 'value', c[1]);
          var label = Vardle.el('span', 'dim', c[1] + '-label');
          label.textContent = c[2];
          f[c[0] + 'Label'] = label;
          box.appendChild(f[c[0]]);
          box.appendChild(label);
          facts.appendChild(box);
        });
      section.appendChild(facts);
      f.facts = facts;

      var table = Vardle.el('dl', 'legend devices');
      f.mouse = row(table, 'mouse', 'Mouse', 'battery-mouse');
      f.keyboard = row(table, 'keyboard', 'Keyboard', 'battery-keyboard');
      section.appendChild(table);
      f.history = Vardle.el('div', 'history-place');
      section.appendChild(f.history);
      Vardle.history.panel('battery', f.history, {
        title: 'Battery charge',
        label: function () {
          return 'charge';
        },
        format: function (v) {
          return Math.round(v) + '%';
        },
        range: [0, 100]
      });
    },
    refresh: function (core) {
      var r = core.updateBattery();
      if (!Array.isArray(r) || r.length < 8) return;
      var status = Number(r[1]);
      var present = status > 0;
      Vardle.setText(f.state, STATES[String(status)] || 'Unknown');
      // Without a battery the panel's zeros are no readings: the state says so in words and
      // the figures go.
      f.charge.hidden = !present;
      Vardle.setText(f.charge, present ? percent(r[0]) : '');
      var charge = Math.max(0, Math.min(100, Number(r[0]) || 0));
      Vardle.setStyle(f.fill, 'width', (present ? charge : 0) + '%');
      f.bar.classList.toggle('low', present && status === 1 && charge <= 10);
      f.bar.classList.toggle('charging', status === 2);
      Vardle.setText(f.time, r[2]);
      Vardle.setText(f.timeLabel, status === 2 ? 'until full' : 'remaining');
      Vardle.setText(f.health, percent(r[4]));
      Vardle.setText(f.cycles, r[3]);
      Vardle.setText(f.voltage, r[7]);
      f.bar.hidden = !present;
      f.facts.hidden = !present;
      f.history.hidden = !present;
      if (present) Vardle.history.add('battery', {charge: Number(r[0])});
      Vardle.setText(f.mouse, device(r[5]));
      Vardle.setText(f.keyboard, device(r[6]));
      Vardle.setData(f.mouse, 'charge', r[5]);
      Vardle.setData(f.keyboard, 'charge', r[6]);
    }
  });
})();
