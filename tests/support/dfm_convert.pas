{ Converts Delphi form streams between the text form and the binary
  "TPF0" form with Free Pascal's own converters:
    dfm_convert t2b in.txt out.bin
    dfm_convert b2t in.bin out.txt }
program dfm_convert;
{$mode objfpc}
uses Classes, SysUtils;
var
  source, target: TFileStream;
begin
  source := TFileStream.Create(ParamStr(2), fmOpenRead);
  target := TFileStream.Create(ParamStr(3), fmCreate);
  try
    if ParamStr(1) = 't2b' then
      ObjectTextToBinary(source, target)
    else
      ObjectBinaryToText(source, target);
  finally
    target.Free;
    source.Free;
  end;
end.
