\version "2.24.0"
\score {
  <<
    \new Staff \with { midiInstrument = "violin" } \relative c'' { \time 3/4 \tempo 4 = 132 a4\f g8 fis e4 | d2.\pp }
    \new Staff \with { midiInstrument = "cello" } \relative c { \clef bass d4 fis a | <d, a'>2. }
  >>
  \midi { }
}
