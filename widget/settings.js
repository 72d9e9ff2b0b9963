// Settings: the alert thresholds, the temperature unit, the refresh interval, which panels
// show and in what order, the log and the sound. The host keeps them in a file of the
// user's configuration folder (the window's web view keeps nothing on disk), reached through
// the bridge's window.vardleSettings; the host checks every value and keeps all or nothing,
// and a refusal comes back per field, shown beside it.
(function () {
  'use strict';
  var PANELS = [
    ['processor', 'Processor'], ['memory', 'Memory'], ['storage', 'Storage'],
    ['network', 'Network'], ['battery', 'Battery'], ['sensors', 'Temperatures']
  ];
  var SOUNDS = [['', 'None'], ['message', 'Message'], ['bell', 'Bell'],
                ['complete', 'Complete'], ['dialog-warning', 'Warning']];
  var DEFAULTS = {
    // Load average, free megabytes, degrees Celsius, battery percent; 0 switches one off.
    alerts: {load: 0, memory: 100, temperature: 90, battery: 10},
    unit: 'C',
    interval: 1,
    panels: PANELS.map(function (p) { return p[0]; }),
    log: false,
    sound: ''
  };
  var listeners = [];
  var values = merge(DEFAULTS, read());

  function copy(v) {
    return JSON.parse(JSON.stringify(v));
  }

  // The kept settings over the defaults: a setting the file lacks reads its default.
  function merge(base, over) {
    var out = copy(base);
    if (!over || typeof over !== 'object') return out;
    Object.keys(over).forEach(function (k) {
      if (k === 'alerts' && over.alerts && typeof over.alerts === 'object') {
        Object.assign(out.alerts, over.alerts);
      } else if (k in out) {
        out[k] = copy(over[k]);
      }
    });
    return out;
  }

  function read() {
    var api = window.vardleSettings;
    if (!api) return null;
    try {
      var reply = api.load();
      return reply && reply.settings;
    } catch (error) {
      console.error(error);
      return null;
    }
  }

  function apply() {
    window.unitType = values.unit === 'F' ? 'F' : 'C';
    listeners.forEach(function (fn) {
      try {
        fn(values);
      } catch (error) {
        console.error(error);
      }
    });
  }

  Vardle.settings = {
    panels: PANELS,
    get: function () {
      return values;
    },
    listen: function (fn) {
      listeners.push(fn);
    },
    // Saves the whole set through the host: {ok: true}, or {errors: {field: message}} with
    // nothing changed.
    save: function (next) {
      var api = window.vardleSettings;
      if (!api) return {errors: {'': 'Settings can only be kept by the widget\'s host.'}};
      var reply;
      try {
        reply = api.save(next);
      } catch (error) {
        return {errors: {'': String(error.message || error)}};
      }
      if (reply && reply.ok) {
        values = merge(DEFAULTS, reply.settings || next);
        apply();
      }
      return reply || {errors: {'': 'No answer from the host.'}};
    },
    change: function (part) {
      return this.save(merge(values, part));
    }
  };
  window.unitType = values.unit === 'F' ? 'F' : 'C';

  // The settings panel.
  var form = {};

  function field(parent, key, label, input) {
    var row = Vardle.el('div', 'setting');
    var id = 'setting-' + key.replace('.', '-');
    var l = Vardle.el('label', 'setting-label');
    l.htmlFor = id;
    l.textContent = label;
    input.id = id;
    input.dataset.setting = key;
    var error = Vardle.el('span', 'setting-error', 'error-' + key);
    error.id = id + '-error';
    error.setAttribute('role', 'alert');
    input.setAttribute('aria-describedby', error.id);
    row.appendChild(l);
    row.appendChild(input);
    row.appendChild(error);
    parent.appendChild(row);
    form[key] = {input: input, error: error};
    return input;
  }

  function number(step) {
    var i = Vardle.el('input', 'setting-input');
    i.type = 'number';
    i.step = step;
    i.min = '0';
    return i;
  }

  function select(options) {
    var s = Vardle.el('select', 'setting-input');
    options.forEach(function (o) {
      var opt = document.createElement('option');
      opt.value = o[0];
      opt.textContent = o[1];
      s.appendChild(opt);
    });
    return s;
  }

  // A number field's value as typed: a number when it reads as one, else the text, which
  // the host refuses with its reason.
  function typed(input) {
    var text = input.value.trim();
    var n = Number(text);
    return text !== '' && isFinite(n) ? n : text;
  }

  var order = [];  // panel ids as the list shows them

  function showPanels(list, chosen) {
    order = chosen.concat(PANELS.map(function (p) { return p[0]; }).filter(function (id) {
      return chosen.indexOf(id) < 0;
    }));
    while (list.firstChild) list.removeChild(list.firstChild);
    order.forEach(function (id, i) {
      var name = PANELS.filter(function (p) { return p[0] === id; })[0][1];
      var li = Vardle.el('li', 'panel-choice', 'panel-' + id);
      var box = Vardle.el('input');
      box.type = 'checkbox';
      box.checked = chosen.indexOf(id) >= 0;
      box.id = 'panel-show-' + id;
      box.dataset.panel = id;
      var l = Vardle.el('label');
      l.htmlFor = box.id;
      l.textContent = name;
      li.appendChild(box);
      li.appendChild(l);
      [['up', '\u2191', -1], ['down', '\u2193', 1]].forEach(function (m) {
        var b = Vardle.el('button', 'switch move', 'panel-' + m[0] + '-' + id);
        b.type = 'button';
        b.textContent = m[1];
        b.setAttribute('aria-label', 'Move ' + name + ' ' + m[0]);
        b.disabled = i + m[2] < 0 || i + m[2] >= order.length;
        b.addEventListener('click', function () {
          var j = i + m[2];
          var shown = current().panels;
          order.splice(j, 0, order.splice(i, 1)[0]);
          showPanels(list, order.filter(function (p) { return shown.indexOf(p) >= 0; }));
          var again = document.getElementById('panel-' + m[0] + '-' + id);
          if (again && !again.disabled) again.focus();
          else document.getElementById('panel-show-' + id).focus();
        });
        li.appendChild(b);
      });
      list.appendChild(li);
    });
  }

  // What the form holds, in the settings' shape.
  function current() {
    var boxes = [].slice.call(form.panels.querySelectorAll('input[type=checkbox]'));
    return {
      alerts: {
        load: typed(form['alerts.load'].input), memory: typed(form['alerts.memory'].input),
        temperature: typed(form['alerts.temperature'].input),
        battery: typed(form['alerts.battery'].input)
      },
      unit: form.unit.input.value,
      interval: typed(form.interval.input),
      panels: order.filter(function (id) {
        return boxes.some(function (b) { return b.dataset.panel === id && b.checked; });
      }),
      log: form.log.input.checked,
      sound: form.sound.input.value
    };
  }

  function fill(v) {
    ['load', 'memory', 'temperature', 'battery'].forEach(function (k) {
      form['alerts.' + k].input.value = String(v.alerts[k]);
    });
    form.unit.input.value = v.unit;
    form.interval.input.value = String(v.interval);
    form.log.input.checked = !!v.log;
    form.sound.input.value = v.sound;
    showPanels(form.panels, v.panels);
  }

  function build(section) {
    var details = Vardle.el('details', 'settings-box');
    var summary = Vardle.el('summary', 'view-title', 'settings-open');
    summary.textContent = 'Settings';
    details.appendChild(summary);
    section.appendChild(details);

    var alerts = Vardle.el('fieldset', 'settings-group');
    var legend = Vardle.el('legend', 'sub');
    legend.textContent = 'Alerts (0: off)';
    alerts.appendChild(legend);
    field(alerts, 'alerts.load', 'Load average above', number('0.1'));
    field(alerts, 'alerts.memory', 'Free memory below (MB)', number('1'));
    field(alerts, 'alerts.temperature', 'Processor above (\u00b0C)', number('1'));
    field(alerts, 'alerts.battery', 'Battery below (%)', number('1'));
    details.appendChild(alerts);

    var general = Vardle.el('fieldset', 'settings-group');
    var gl = Vardle.el('legend', 'sub');
    gl.textContent = 'Display';
    general.appendChild(gl);
    field(general, 'unit', 'Temperature unit', select([['C', '\u00b0C'], ['F', '\u00b0F']]));
    field(general, 'interval', 'Refresh at most every (s)', number('1'));
    var pl = Vardle.el('p', 'setting-label');
    pl.id = 'panels-title';
    pl.textContent = 'Panels shown, in order';
    general.appendChild(pl);
    var list = Vardle.el('ol', 'panel-choices', 'panels');
    list.setAttribute('aria-labelledby', 'panels-title');
    general.appendChild(list);
    var pe = Vardle.el('span', 'setting-error', 'error-panels');
    pe.setAttribute('role', 'alert');
    general.appendChild(pe);
    form.panels = list;
    form.panels.error = pe;
    details.appendChild(general);

    var desk = Vardle.el('fieldset', 'settings-group');
    var dl = Vardle.el('legend', 'sub');
    dl.textContent = 'Log and sound';
    desk.appendChild(dl);
    var log = Vardle.el('input');
    log.type = 'checkbox';
    field(desk, 'log', 'Write a log of what the widget hears', log);
    var open = Vardle.el('button', 'switch', 'open-log');
    open.type = 'button';
    open.textContent = 'Open log';
    open.addEventListener('click', function () {
      var c = window.vardleCore;
      if (Vardle.has(c, 'writeToLog_openLogFile_')) c.writeToLog_openLogFile_('', true);
    });
    desk.appendChild(open);
    field(desk, 'sound', 'Sound when an alert brings the widget up', select(SOUNDS));
    var hear = Vardle.el('button', 'switch', 'hear-sound');
    hear.type = 'button';
    hear.textContent = 'Hear it';
    hear.addEventListener('click', function () {
      var c = window.vardleCore;
      if (form.sound.input.value && Vardle.has(c, 'playSoundNamed_')) {
        c.playSoundNamed_(form.sound.input.value);
      }
    });
    desk.appendChild(hear);
    details.appendChild(desk);

    var actions = Vardle.el('div', 'actions');
    var save = Vardle.el('button', 'switch primary', 'settings-save');
    save.type = 'button';
    save.textContent = 'Save';
    var status = Vardle.el('span', 'dim', 'settings-status');
    status.setAttribute('role', 'status');
    save.addEventListener('click', function () {
      Object.keys(form).forEach(function (k) {
        if (form[k].error) Vardle.setText(form[k].error, '');
      });
      Vardle.setText(form.panels.error, '');
      var reply = Vardle.settings.save(current());
      if (reply.ok) {
        Vardle.setText(status, 'Saved.');
        fill(values);
        return;
      }
      var errors = reply.errors || {};
      var first = null;
      Object.keys(errors).forEach(function (k) {
        var place = k === 'panels' ? form.panels.error : form[k] && form[k].error;
        if (!place) place = status;
        Vardle.setText(place, errors[k]);
        if (form[k] && form[k].input) {
          form[k].input.setAttribute('aria-invalid', 'true');
          first = first || form[k].input;
        }
      });
      Vardle.setText(status, 'Not saved: see the fields marked.');
      if (first) first.focus();
    });
    actions.appendChild(save);
    actions.appendChild(status);
    details.appendChild(actions);
    details.addEventListener('input', function (event) {
      event.target.removeAttribute('aria-invalid');
    });
    fill(values);
    Vardle.settings.listen(fill);
  }

  Vardle.settingsView = {build: build};
})();
