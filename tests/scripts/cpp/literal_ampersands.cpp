// String literals holding what looks like an XML escape keep their text as written.
{
  Print("a&#65;b");          // expect: a&#65;b
  Print("x&quot;y&amp;z");   // expect: x&quot;y&amp;z
  Print("&#1x;<>&");         // expect: &#1x;<>&
}
