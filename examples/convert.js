// Unit conversion with a derived value (JScript version of convert.pas): the temperature in
// Fahrenheit, the wind speed in m/s and the dew point (Magnus formula), each to one decimal.
var t = GetVariable("temp_c"), rh = GetVariable("hum");
SetVariable("temp_f", Round((t * 9 / 5 + 32) * 10) / 10);
SetVariable("wind_ms", Round(GetVariable("wind_kmh") / 3.6 * 10) / 10);
var gamma = Ln(rh / 100) + 17.62 * t / (243.12 + t);
SetVariable("dew_point_c", Round(243.12 * gamma / (17.62 - gamma) * 10) / 10);
