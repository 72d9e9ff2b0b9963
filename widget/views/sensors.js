// Sensors: both processors' temperatures with their summary icons and colours, the battery
// and drive temperatures, and the fan speed, in the page's unit, with their history. The
// page's "unitType" ("C" or "F") is the unit the alerts also read; it is a setting, which the
// switch in the view changes too. What has no source is left out, and a machine with none
// says so.
(function () {
  'use strict';
  var f = {};

  // The leading number of a panel text, in degrees Celsius; null for no reading ("??C", "0").
  function celsius(text) {
    var n = parseFloat(String(text));
    if (!isFinite(n) || n === 0) return null;
    return window.unitType === 'F' ? (n - 32) * 5 / 9 : n;
  }

  // The panel writes the degree sign as the markup "&#176;": that entity becomes the sign,
  // and nothing else in the text is read as markup.
  function degrees(text) {
    return String(text === undefined || text === null ? '' : text).split('&#176;').join('\u00b0');
  }

  function safeIcon(path) {
    return /^Icons\/[A-Za-z]+\.png$/.test(String(path)) ? String(path) : '';
  }

  function safeColour(text) {
    return /^#[0-9A-Fa-f]{6}$/.test(String(text)) ? String(text) : '';
  }

  function processor(parent, name, label) {
    var box = Vardle.el('div', 'probe', 'sensors-' + name);
    var icon = Vardle.el('img', 'probe-icon', 'sensors-' + name + '-icon');
    icon.alt = '';
    icon.width = 16;
    icon.height = 16;
    var value = Vardle.el('span', 'probe-value big', 'sensors-' + name + '-short');
    var precise = Vardle.el('span', 'dim', 'sensors-' + name + '-precise');
    var l = Vardle.el('span', 'dim probe-label');
    l.textContent = label;
    box.appendChild(icon);
    box.appendChild(value);
    box.appendChild(precise);
    box.appendChild(l);
    parent.appendChild(box);
    f[name] = { box: box, icon: icon, value: value, precise: precise };
  }

  function fact(parent, field, label) {
    var box = Vardle.el('div', 'fact');
    var value = Vardle.el('span', 'value', field);
    var l = Vardle.el('span', 'dim');
    l.textContent = label;
    box.appendChild(value);
    box.appendChild(l);
    parent.appendChild(box);
    f[field + '-box'] = box;
    return value;
  }

  function showProcessor(p, shortText, precise, icon, colour) {
    Vardle.setText(p.value, degrees(shortText));
    Vardle.setText(p.precise, degrees(precise));
    var src = safeIcon(icon);
    if (p.icon.getAttribute('src') !== src) p.icon.setAttribute('src', src);
    Vardle.setData(p.icon, 'icon', src);
    var c = safeColour(colour);
    if (p.box.dataset.colour !== c) {
      p.box.style.borderColor = c;
      p.box.dataset.colour = c;
    }
  }

  var view = {
    id: 'sensors',
    title: 'Temperatures',
    interval: 3000,
    available: function (core) {
      return Vardle.has(core, 'updateSensors_andFans_');
    },
    build: function (section) {
      var unit = Vardle.el('button', 'unit-switch', 'sensors-unit');
      unit.type = 'button';
      unit.title = 'Show temperatures in Celsius or Fahrenheit';
      unit.setAttribute('aria-label', 'Temperature unit');
      unit.addEventListener('click', function () {
        Vardle.settings.change({unit: window.unitType === 'F' ? 'C' : 'F'});
      });
      Vardle.settings.listen(function () {
        Vardle.setText(unit, '\u00b0' + window.unitType);
        if (f.core) view.refresh(f.core);
      });
      Vardle.setText(unit, '\u00b0' + window.unitType);
      section.querySelector('.view-title').appendChild(unit);

      var probes = Vardle.el('div', 'probes');
      processor(probes, 'a', 'processor A');
      processor(probes, 'b', 'processor B');
      section.appendChild(probes);

      var facts = Vardle.el('div', 'facts');
      f.battery = fact(facts, 'sensors-battery', 'battery');
      f.drive = fact(facts, 'sensors-drive', 'drive');
      f.fan = fact(facts, 'sensors-fan', 'fan');
      section.appendChild(facts);
      f.none = Vardle.el('p', 'dim', 'sensors-none');
      f.none.textContent = 'No temperature sensor';
      f.none.hidden = true;
      section.appendChild(f.none);
      f.probes = probes;
      f.facts = facts;
      f.history = Vardle.el('div', 'history-place');
      section.appendChild(f.history);
      Vardle.history.panel('sensors', f.history, {
        title: 'Temperatures',
        label: function (key) {
          return key;
        },
        format: function (v) {
          return Vardle.degrees(v, window.unitType);
        }
      });
    },
    refresh: function (core) {
      f.core = core;
      var r = core.updateSensors_andFans_(window.unitType === 'F' ? 1 : 0, true);
      if (!Array.isArray(r) || r.length < 11) return;
      showProcessor(f.a, r[0], r[1], r[2], r[9]);
      showProcessor(f.b, r[3], r[4], r[5], r[10]);
      Vardle.setText(f.battery, degrees(r[6]));
      Vardle.setText(f.drive, degrees(r[7]));
      var rpm = Number(r[8]);
      Vardle.setText(f.fan, (isFinite(rpm) ? Math.round(rpm) : 0) + ' rpm');
      var figures = {
        'processor A': celsius(r[0]), 'processor B': celsius(r[3]),
        battery: celsius(r[6]), drive: celsius(r[7])
      };
      f.a.box.hidden = figures['processor A'] === null;
      f.b.box.hidden = figures['processor B'] === null;
      f['sensors-battery-box'].hidden = figures.battery === null;
      f['sensors-drive-box'].hidden = figures.drive === null;
      f['sensors-fan-box'].hidden = !(rpm > 0);
      var any = Object.keys(figures).some(function (k) { return figures[k] !== null; });
      f.probes.hidden = f.a.box.hidden && f.b.box.hidden;
      f.facts.hidden = !any && !(rpm > 0);
      f.none.hidden = any || rpm > 0;
      f.history.hidden = !any;
      if (any) Vardle.history.add('sensors', figures);
    }
  };
  Vardle.register(view);
})();
